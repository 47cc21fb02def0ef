#pragma once

// The relation between a parameter's real value (seconds, hertz, decibels, ...) and the normalised 0..1 value
// that the host automates and the state stores, and the resolution real values are kept at.
//
// All three are pure, allocate nothing and take no lock: the audio thread calls them for every changed
// parameter of every block. Neither conversion clamps; snapValue keeps the value inside its bounds.

// Real value to normalised value along the parameter's curve; 0 for an index above 33.
float valueToNormalised (unsigned index, float value) noexcept;

// The inverse of valueToNormalised; 0 for an index above 33.
float normalisedToValue (unsigned index, float normalised) noexcept;

// Rounds to the parameter's resolution (halves away from zero) and limits to its usable range; a NaN gives
// the low bound. An index above 33 gives 0.
float snapValue (unsigned index, float value) noexcept;
