// How often an AVIF image sequence plays, as its track's edit list says:
// libavif reads and writes none, so the run's results would play for ever
// whatever their sources said.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fv {

// The plays a sequence's edit list gives (0 for ever); for ever where it has
// none, as viewers play such a sequence, or where the file cannot tell.
std::uint32_t avif_sequence_plays(std::span<const std::uint8_t> file);

// The sequence with an edit list that repeats its track plays times in all
// (0: for ever). A file laid out otherwise than libavif writes it (one track,
// 32-bit box sizes, its media data after the movie box) is handed back as it
// was.
std::vector<std::uint8_t> with_avif_sequence_plays(std::vector<std::uint8_t> file, std::uint32_t plays);

}  // namespace fv
