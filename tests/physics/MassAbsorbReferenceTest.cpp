// MassAbsorb against an independent reference: the total attenuation of xraylib.
#include "PublishedFit.h"
#include "physics/CElement.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Group {
  int zLow, zHigh;
  int points = 0, inBand = 0;
  double lowest = 1e9, highest = 0.0;
};

TEST(MassAbsorbReference, BelowTheLastEdgeNearPublishedAndUnchangedAbove) {
  // Energies 1-60 keV in 10 eV steps, away from edges (the tables' or the reference's, K to N7) by
  // more than 4 %: near an edge the two edge scales and the edge fine structure decide, not the law.
  std::vector<Group> groups{{11, 19}, {20, 56}, {57, 68}, {69, 92}};
  int below = 0, belowInBand = 0, aboveChecked = 0, aboveChanged = 0, outside = 0;
  for (int z = 11; z <= 92; ++z) {
    CElement element;
    element.Initialize(z);
    std::vector<double> edges;
    int last = -1;
    for (int e = 0; e < element.EdgeCount() && element.Edge(e)->GetEnergy() > 0.0; ++e) {
      edges.push_back(element.Edge(e)->GetEnergy());
      last = e;
    }
    ASSERT_GE(last, 0) << z;
    const double lastEdge = element.Edge(last)->GetEnergy();
    for (int shell = K_SHELL; shell <= N7_SHELL; ++shell) {
      const double edge = EdgeEnergy(z, shell, nullptr);
      if (edge > 0.0)
        edges.push_back(edge);
    }
    Group& group = *std::find_if(groups.begin(), groups.end(), [z](const Group& g) { return z <= g.zHigh; });
    for (int step = 100; step <= 6000; ++step) {
      const double energy = step * 0.01;
      if (std::any_of(edges.begin(), edges.end(), [energy](double e) { return std::fabs(energy - e) <= 0.04 * e; }))
        continue;
      const double mu = element.MassAbsorb(energy);
      if (energy > lastEdge) {
        // Above the last edge the published fit of the region stays, bit for bit.
        int region = 0;
        while (element.Edge(region)->GetEnergy() >= energy)
          ++region;
        if (mu != FitMu(z, region, energy) && aboveChanged++ == 0)
          ADD_FAILURE() << "Z " << z << " at " << energy << " keV: " << mu << " for " << FitMu(z, region, energy);
        ++aboveChecked;
        continue;
      }
      const double ratio = mu / CS_Total(z, energy, nullptr);
      if (!(ratio >= 0.33 && ratio <= 3.0) && outside++ == 0)
        ADD_FAILURE() << "Z " << z << " at " << energy << " keV: " << ratio << "x the reference";
      const bool inBand = ratio >= 0.67 && ratio <= 1.5;
      ++below;
      belowInBand += inBand;
      ++group.points;
      group.inBand += inBand;
      group.lowest = std::min(group.lowest, ratio);
      group.highest = std::max(group.highest, ratio);
    }
  }
  for (const Group& g : groups)
    std::printf("Z %d-%d: %d points below the last edge, %.1f %% within 0.67-1.5x, %.2f-%.2fx\n", g.zLow,
                g.zHigh, g.points, 100.0 * g.inBand / std::max(g.points, 1), g.lowest, g.highest);
  std::printf("%d points above the last edge, %d changed; %d of %d below it within 0.67-1.5x\n", aboveChecked,
              aboveChanged, belowInBand, below);
  EXPECT_EQ(aboveChanged, 0) << "of " << aboveChecked << " points above the last edge";
  EXPECT_EQ(outside, 0) << "points below the last edge outside 0.33-3x";
  EXPECT_GT(aboveChecked, 200000);
  ASSERT_GT(below, 5000);
  EXPECT_GE(belowInBand, 0.95 * below) << belowInBand << " of " << below;
}

}  // namespace
