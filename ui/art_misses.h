#pragma once
// How many art look-ups found nothing in this run (ReportArtLookUpMiss, bitmap.h), each one
// counted, whether its line went to stderr or had been told before: a test that damages a saved
// picture asks whether anything was looked for in vain.
#include <cstddef>

std::size_t ArtLookUpMissCount();
