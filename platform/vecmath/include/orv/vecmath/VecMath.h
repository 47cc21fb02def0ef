#pragma once

// The platform vector layer: array routines, elementary functions, conversions and FFTs.
#include "orv/vecmath/Conversions.h"
#include "orv/vecmath/Fft.h"
#include "orv/vecmath/MathFunctions.h"
#include "orv/vecmath/VectorOps.h"
