#pragma once

#include "QRVParameterDescriptor.h"

#include <utility>

// The grid of plain values a parameter moves on. Its spacing depends on the parameter, on the value itself
// (three significant digits, finer below ten, ...) and on the granularity asked for: 0 fine, 1 standard,
// 2 coarse (any other number counts as coarse). The controls step by these, and the visual host quantises
// dragged values with them. Pure functions of the product tables; an index above 33 throws
// std::out_of_range ("array::at").

// The step of a granularity at a value.
QRVStep stepFraction (unsigned index, int granularity, float value);

// The size of a step in plain units.
float stepSize (QRVStep step) noexcept;

// True when step a is smaller than step b, compared exactly.
bool isSmallerStep (QRVStep a, QRVStep b) noexcept;

// The value rounded to a multiple of the step, halves away from zero; NaN and values too far out for the
// integer arithmetic come back unchanged.
float snapToStep (float value, QRVStep step) noexcept;

// The value rounded to the grid of the granularity at that value and kept inside the parameter's usable
// range (narrowed by the descriptor's bound ratio where it has one). NaN gives the low bound.
float snapPlainValue (unsigned index, int granularity, float value);

// One fine step from the value, up or down, that does not skip grid values where the step size changes:
// the step taken and the value reached (the value itself when there is nowhere to go).
std::pair<QRVStep, float> stepPlainValue (unsigned index, bool up, float value);

// A normalised value moved onto the grid of the granularity; at coarse granularity a parameter with coarse
// stops goes to the nearest stop, the lower one on a tie.
float quantiseNormalised (unsigned index, int granularity, float normalised);
