// The window's list of named sizes: each a percentage, a box to fit in, a
// box to fill and crop to, or a stretch to exactly its sides. Ticked ones
// replace the main window's size, each giving a result of its own.
#pragma once

#include "messages/messages.h"
#include "run/size_geometry.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace fv::ui {

struct NamedSize {
    std::string name;  // UTF-8
    // A percentage, a fit, a fill or a stretch.
    SizeGeometry geometry{SizeKind::fit, 50, 1920, 1920};
    bool ticked = false;
    friend bool operator==(const NamedSize&, const NamedSize&) = default;
};

// The kinds the list offers, in the order its boxes show them.
inline constexpr SizeKind listed_kinds[]{SizeKind::percent, SizeKind::fit, SizeKind::fill, SizeKind::stretch};

// What a first start offers, named in the language.
std::vector<NamedSize> ready_made_sizes(Language language);

// The ticked sizes, in the list's order.
std::vector<NamedSize> ticked_sizes(const std::vector<NamedSize>& sizes);

// Names go into the results' file names: each size needs one that is a
// plain file name part (no "/", not "." or ".."), and no two ticked sizes
// may share one.
enum class SizeNameProblem { empty, not_plain, twice };
struct RefusedSizeName {
    SizeNameProblem problem;
    std::size_t index;  // of the size in the list; of the later one of two
};
std::optional<RefusedSizeName> refused_size_name(const std::vector<NamedSize>& sizes);

// Kept in the choices file as the array "sizes"; nothing when the file keeps
// no list. An entry that cannot be read is left out and its numbers are
// brought into their ranges.
std::optional<std::vector<NamedSize>> read_named_sizes(QSettings& file);
void write_named_sizes(QSettings& file, const std::vector<NamedSize>& sizes);

}  // namespace fv::ui
