/*
 * Sizes the ring so the furthest tap stays held while a block is written.
 */
#include "dsp/VerbLineFeed.h"

VerbLineFeed::VerbLineFeed(unsigned maxDelay, unsigned blockSize) : ring(maxDelay + blockSize)
{
}
