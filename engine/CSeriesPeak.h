#pragma once

// One channel region of a series model.
struct CSeriesPeak {
    int nFirst = 0;
    int nEnd = 0;          // exclusive
    int nMaxChannel = 0;
    double dMax = 0.0;
    int nPlace = 0;        // 0 = the region with the highest maximum
};
