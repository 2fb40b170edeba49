#pragma once
// The checks behind the fuzz targets. Each runs one input through a part of the program,
// judges what came out, and returns what went wrong (empty when nothing did). The libFuzzer
// targets abort on a finding; the corpus test runs every saved input through the same
// checks in the ordinary suite, so a crash once found stays a test.

#include <cstddef>
#include <cstdint>
#include <string>

// The input as a sound file: it plays or it is refused, within the decoder's bounds.
std::string CheckSoundDecoder(const std::uint8_t* Data, std::size_t Size);
// The first byte picks a value type, the rest is the stored data: the settings store reads
// it as an integer the way its rules say.
std::string CheckStoredInteger(const std::uint8_t* Data, std::size_t Size);
// The input as a .reg file: what the import makes matches a small model of the registry,
// and the export of it imports again to the very same keys and values.
std::string CheckRegImport(const std::uint8_t* Data, std::size_t Size);
