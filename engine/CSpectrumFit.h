#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// A weighted linear least-squares fit of a spectrum by non-negative amounts of fixed component shapes
// (peaks of line series, background pieces, scatter peaks). Each component is nonzero over a short run
// of channels only, so the normal equations are built sparsely; they are solved by active sets,
// warm-started from the last solution.
class CSpectrumFit {
public:
    struct Component {
        int nFirst = 0;                 // channel of values[0]
        std::vector<double> values;     // counts per unit amount
    };

    // counts and variances over channels [nFirst, nLast]; a variance <= 0 counts as 1.
    void SetData(const std::vector<double>& counts, const std::vector<double>& variances, int nFirst, int nLast);
    // Returns the component's index. Values outside the fitted channels are dropped.
    int Add(Component component);
    // A component whose amount may take either sign, known beforehand to within one unit either way of
    // zero: a model's uncertain freedom (a line's height, the scale's offset), fitted as far as the data
    // and that prior knowledge together place it. Returns its index.
    int AddSigned(Component component);
    // Caps a component's amount at dUpper (it keeps its lower bound): a quantity physics limits, held
    // at its cap wherever the data would take it further.
    void SetUpperBound(int nComponent, double dUpper);
    // Puts a new shape in the component's place; the normal equations are stale until the next Prepare.
    void Replace(int nComponent, Component component);
    int GetCount() const { return static_cast<int>(m_components.size()); }
    const Component& Get(int nComponent) const { return m_components[nComponent]; }
    // Builds the normal equations; call after the last Add. Amounts found before are kept. Components
    // marked 0 in used (all used when it is empty) get none: they must stay disabled in every later solve.
    void Prepare(const std::vector<char>& used = {});
    // New variances of the fitted channels (index 0 = first fitted channel); the normal equations are
    // built again, for the used components.
    void Reweight(const std::vector<double>& variances, const std::vector<char>& used = {});

    // Solves with the enabled components (all when empty); disabled ones are held at 0. A held component
    // is freed when its gradient, over its own deviation (1 / sqrt of its diagonal term), exceeds dPull:
    // freeing it would lower the chi-square by less than dPull squared otherwise.
    static constexpr double kPull = 0.1;
    void Solve(const std::vector<char>& enabled, double dPull = kPull);
    // The amounts and what follows from them: a trial solve (one component held out) goes back to it.
    struct Solution {
        std::vector<double> x, hx;
        std::vector<char> free, on;
    };
    Solution Current() const { return {m_x, m_hx, m_free, m_on}; }
    void Restore(const Solution& s);
    double Amount(int nComponent) const { return m_x[nComponent]; }
    void SetAmount(int nComponent, double dAmount) { m_x[nComponent] = dAmount; }
    // How much the chi-square would fall if the component, held at 0 now, were fitted alone against the
    // rest as they stand.
    double Gain(int nComponent) const;
    // The same, from the residual the components with amounts leave: it asks no products of the listed
    // components, so it holds for those the last Prepare left out too, without another.
    std::vector<double> GainsFromResidual(const std::vector<int>& components) const;
    // Chi-square of the current solution, the signed components' priors included.
    double ChiSquare() const;
    // For each set of components: a lower bound of the chi-square the fit would reach with them held at 0
    // too, the others enabled (so it needs no solve); their bounds weigh in through multipliers, so that a
    // ridge of two components of nearly one shape lowers it only as far as their amounts allow; -infinity
    // where none is found.
    std::vector<double> ChiSquareBoundsWithout(const std::vector<char>& enabled,
                                               const std::vector<std::vector<int>>& removed) const;
    // The chi-square the enabled components (all when empty) leave over channels [nFirst, nLast] alone, fitted
    // there as closely as the rounds allow: no fit of them over all channels leaves less (up to that closeness,
    // a trifle of a chi-square unit). A few components over a few channels, where a whole fit frees its
    // components round by round over all of them.
    double WindowChiSquare(const std::vector<char>& enabled, int nFirst, int nLast) const;
    // Variance of sum_k weights[k] * amount[k] over the listed components, from the inverse normal
    // matrix of the components that are free (amount > 0, or signed and enabled) now, and of those in
    // alsoFree whatever their amount (those the fit could trade the sums' counts with); other components
    // at 0 add nothing. An enabled component with a cap and an amount, free or held at the cap, adds what
    // its amount's spread within [0, cap] adds: the data's Gaussian for it, cut to that interval.
    std::vector<double> Variances(const std::vector<std::vector<std::pair<int, double>>>& sums,
                                  const std::vector<int>& alsoFree = {}) const;
    // Model counts of the listed components at each fitted channel (index 0 = first fitted channel).
    std::vector<double> Model(const std::vector<int>& components) const;
    // Squared residual over its standard deviation at each fitted channel, the listed components modelling it.
    std::vector<double> Pulls(const std::vector<int>& components) const;
    int FirstChannel() const { return m_nFirst; }
    int LastChannel() const { return m_nLast; }

private:
    struct Factor {
        int n = 0;
        std::vector<int> order;      // component of each row
        std::vector<int> position;   // row of each entry of the free list
        std::vector<int> first;      // first nonzero column of each row
        std::vector<std::size_t> offset;  // start of each row in l
        std::vector<double> l;       // lower triangle, each row from its first column to the diagonal (room
                                     // past offset[n] is left from a larger factor)
        // Each column's entries below the diagonal (rows ascending), for the backward substitution.
        std::vector<int> below;      // start of each column in belowRow
        std::vector<int> belowRow;
        std::vector<std::ptrdiff_t> base;   // offset less first of each row: L(i, k) is l[base[i] + k]
        // The last right-hand sides solved with it (rhs, in its order) and L^-1 of them, their first
        // nForward rows: a row whose leading rows and sides are the same again solves to the same.
        mutable std::vector<double> rhs, forward;
        mutable int nForward = 0;
        double& At(int i, int k) { return l[offset[i] + static_cast<std::size_t>(k - first[i])]; }
        double At(int i, int k) const { return l[offset[i] + static_cast<std::size_t>(k - first[i])]; }
    };
    // The cut priors of the capped components (see Variances) on the factor f (index: each component's
    // row in it, or -1): the columns of L^-1 of each in capped, which of them a prior holds (indices into
    // capped), and P^-1 + (H^-1)_BB over those, factored (bFactored false where not positive definite).
    struct CutPriors {
        std::vector<std::vector<double>> columns;
        std::vector<int> held;
        std::vector<double> factor;
        bool bFactored = false;
    };
    // ChiSquareBoundsWithout's gradient with the multipliers that cost nothing, and those raised further
    // (u in the factor's order; returns their cost).
    std::vector<double> BoundGradient(const Factor& f) const;
    double RaiseMultipliers(const Factor& f, std::vector<double>& u) const;
    CutPriors PriorsOfCaps(const Factor& f, const std::vector<int>& index, const std::vector<int>& capped) const;
    // The amounts of the free components, in their order, into result. b: the right-hand sides, less
    // the products of the components held at their caps.
    // ranked: free in the factor's order, where the caller keeps it.
    void SolveFree(const std::vector<int>& free, const std::vector<double>& b, std::vector<double>& result,
                   const std::vector<int>* ranked = nullptr) const;
    const std::vector<double>& FreeRightHandSides(const std::vector<char>& capped);
    const Factor& FactorFree(const std::vector<int>& free, const std::vector<int>* ranked = nullptr) const;
    // v := L^-1 v from row nFrom (the entries before it 0), and back: v := L^-T v.
    static void Forward(const Factor& f, std::vector<double>& v, int nFrom);
    static std::vector<double> InverseBlock(const Factor& f, const std::vector<int>& rows,
                                            std::vector<std::vector<double>>& columns);
    // v := L^-1 v for rows nSolved on, the entries before them solved already.
    static void ForwardAfter(const Factor& f, std::vector<double>& v, int nSolved);
    static void Backward(const Factor& f, std::vector<double>& v);
    // shared: a factor whose first nFrom rows f shares (nullptr: none); the entries of later rows in
    // those columns depend on the shared rows and the row's own component only, and are taken from it.
    void FactorRows(Factor& f, int nFrom, const Factor* shared) const;
    // A kept factor one component apart from the free set (see OneApart) is updated (see UpdateRows): its
    // rows before that component's are taken over, those after it change by a rank-one term.
    static bool OneApart(const Factor& kept, const std::vector<int>& free, const std::vector<int>& sorted, int p);
    int FirstFreeRow(int j, int i) const;
    bool UpdateRows(Factor& f, int r, const Factor& kept) const;
    void SpanRows(Factor& f, int r, const Factor& kept, bool entered) const;
    void CarryRows(Factor& f, int r, const Factor& kept, bool entered) const;
    void EnteredRowAndColumn(Factor& f, int r) const;
    bool RankOneChange(Factor& f, int nFrom, double sign) const;
    // The rows below each diagonal, column by column, and each row's base.
    void IndexColumns(Factor& f) const;
    // nFirstEntry: the row's first free overlap (those before it are held).
    void WriteRow(Factor& f, int i, int nFrom, const Factor* shared, int source, int nFirstEntry) const;
    // The products of the listed components that wait (see m_h), with every used component not complete.
    void Complete(const std::vector<int>& components) const;
    // The product of two components over the channels both reach (0 where none).
    double Product(int a, int b) const;
    // Puts k's product h into j's list, among the first where k comes before j in the factor's order (then
    // true: those are to be sorted by rank again).
    bool ListOverlap(int j, int k, double h) const;
    // Room in the overlap lists that Prepare builds anew (fresh: per component, given its products now).
    void ReserveOverlaps(const std::vector<char>& fresh);
    void ReserveFactor(Factor& f) const;
    void ForgetFactors();
    // H x from the components with an amount (ascending; any others are 0).
    void UpdateProducts(const std::vector<int>& nonzero);

    int m_nFirst = 0;
    int m_nLast = -1;
    std::vector<double> m_counts;
    std::vector<double> m_weights;   // 1 / variance
    double m_dDataChi = 0.0;          // sum w y^2
    std::vector<Component> m_components;
    std::vector<double> m_b;          // A^T W y
    // Sparse normal matrix: for each component its overlapping components and the products. A product of
    // two components neither of which has been in a factor waits until one is (see Complete): a candidate
    // that never enters the fit needs its products with the fitted components alone (its gain), and most
    // pairs of candidates are never in the fit together.
    mutable std::vector<std::vector<std::pair<int, double>>> m_h;
    mutable std::vector<char> m_complete;   // per component: its list holds its products with every used one
    mutable std::vector<int> m_waiting;     // the used components not complete, by first channel
    std::vector<std::vector<std::pair<int, int>>> m_runs;   // each component's runs of nonzero channels
    std::vector<char> m_unused;       // per component: given no products by the last Prepare
    std::vector<char> m_stale;        // per component: replaced since the last Prepare
    int m_nPrepared = 0;              // components whose products stand as the last Prepare found them
    mutable std::vector<int> m_nBefore;   // of each list, those of components before it in the factor's order (first,
                                      // in that order)
    std::vector<int> m_rank;          // Prepare's place of each component in the factor's order
    mutable std::vector<char> m_unsorted;   // lists given components before their own since last sorted
    std::vector<char> m_fresh;        // Prepare's components that need their products
    std::vector<int> m_end;           // Prepare's end channel of each component
    std::vector<int> m_byFirst;       // Prepare's components by first channel
    mutable std::vector<int> m_rankSlot;   // the sort of a long list: its entry at each rank, -1 if none
    mutable std::vector<std::pair<int, double>> m_sortCopy;
    std::vector<int> m_starts, m_ends;   // ReserveOverlaps' first and end channels of all components, sorted
    std::vector<double> m_diag;
    std::vector<double> m_x;
    std::vector<double> m_hx;        // H x, kept current
    std::vector<char> m_signed;      // per component: AddSigned's, with a unit prior
    std::vector<double> m_upper;     // per component: the cap of its amount (infinite: none)
    std::vector<char> m_free;        // per component: free in the last solve
    std::vector<char> m_on;          // per component: enabled in the last solve
    // The last factors of the normal equations: successive solves change the free set in a few
    // components, and a row of the factor depends only on the rows above it, so the rows before the
    // first changed component are taken over unchanged, and where one component came in or left, those
    // after it are updated; a solve that returns to the free set before (a trial without one component,
    // then with it again) takes the whole factor. Not shared between
    // threads: each fit is one caller's.
    static constexpr int kKeptFactors = 16;
    mutable Factor m_factors[kKeptFactors];
    mutable long m_factorUse[kKeptFactors] = {};   // when each was last used; 0: none held
    mutable long m_nFactorUses = 0;
    std::vector<int> m_byEnd;           // all components in the factor's order
    mutable std::vector<int> m_sorted;  // FactorFree's entries of its free list in that order
    mutable std::vector<int> m_rowOf;   // row of each component in the factor being built, -1 if held
    mutable std::vector<int> m_next;        // FactorRows' next free place in each column's list
    mutable std::vector<int> m_keptRow;     // FactorRows' row of each component in the kept factor, -1 if none
    mutable std::vector<int> m_firstEntry;  // FactorRows' first free overlap of each row
    mutable std::vector<int> m_source;      // FactorRows' kept row each new row takes its shared columns from, or -1
    mutable std::vector<double> m_work;     // SolveFree's amounts in the factor's order
    mutable std::vector<double> m_change;   // UpdateRows' column of the rank-one change, by row
    mutable std::vector<double> m_cosine, m_sine;   // UpdateRows' rotation of each column
    // Solve's free list, the free and capped ones, and its solution (m_on: its components enabled and with a diagonal).
    std::vector<int> m_freeList;
    std::vector<int> m_onList;        // Solve's enabled components, ascending
    std::vector<int> m_freeRanked;    // Solve's free list in the factor's order
    std::vector<int> m_nonzero;
    std::vector<double> m_z;
    std::vector<char> m_capped;       // Solve's components held at their caps
    std::vector<double> m_cappedB;    // the right-hand sides less their products
};
