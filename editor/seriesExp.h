#pragma once

// e to the power x in single precision, by its power series: the smoothing coefficients of the visuals are
// computed with it, so they come out the same whatever the maths library. Always returns: NaN for NaN,
// 0 below -104, +inf above 88.7; values above 10 are squared from half the argument.
float seriesExp(float x);
