#pragma once

// Filter design into second-order sections. Every section is 6 doubles, b0 b1 b2 a0 a1 a2, not normalised:
// a0 y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// Scoped: its short names (None, Gain, Peak) would clash in the global namespace.
enum class QRVFilterType
{
    LowPass = 0,
    HighPass = 1,
    LinkwitzRileyLowPass = 2,
    LinkwitzRileyHighPass = 3,
    LowShelf = 4,
    HighShelf = 5,
    Peak = 6,
    BandPass = 7,
    AllPass = 8,
    Gain = 9,
    LowPass2 = 10,
    HighPass2 = 11,
    Notch = 12,
    None = 13
};

// Writes the sections to *coefficients and returns their count. The caller provides room for every section the
// type produces: floor(order / 2) plus one for an odd order (twice that for the Linkwitz-Riley types), one for
// the single-section types. invert negates the first section's numerator.
unsigned designFilter(double** coefficients, QRVFilterType type, bool invert, double sampleRate, double frequency,
                      double gainDb, double q, double order);

// The number of sections designFilter writes for a type and order.
unsigned designFilterSections(QRVFilterType type, double order);

// A Kaiser window of length values. With half set, out[0] is the centre of a window twice as long and the
// values fall towards out[length - 1], its edge.
void kaiserWindow(double* out, unsigned length, bool half, double beta);
