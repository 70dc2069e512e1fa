/*
 * Supplies the ready-made list of sizes, picks out the ticked ones, judges their names and keeps
 * the list in the choices file. Reading and writing share kind_names, so both sides agree on how a
 * kind is spelled. Reading is lenient: entries without a known kind or a name are dropped, and
 * numbers are clamped or replaced by NamedSize's defaults. It does not judge names beyond that;
 * refused_size_name does so separately.
 */
#include "ui/named_sizes.h"

#include "run/output_paths.h"

#include <QSettings>

#include <algorithm>
#include <array>

namespace fv::ui {

namespace {

// The kinds by the names the choices file gives them.
constexpr std::array<std::pair<SizeKind, const char*>, 4> kind_names{{
    {SizeKind::percent, "percentage"}, {SizeKind::fit, "fit"}, {SizeKind::fill, "fill"}, {SizeKind::stretch, "stretch"}}};

// Goes through the text, so a missing value, which reads as empty, gets the fallback just as "abc"
// does. A number out of range is moved to the nearer end: with 1 as low, "0" gives 1.
int clamped(const QVariant& value, int low, int high, int fallback)
{
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok ? std::clamp(number, low, high) : fallback;
}

}  // namespace

// None is ticked, so the list replaces nothing until the user ticks a size. The 50 is the
// percentage, which a fit or fill does not use but the list still shows, greyed.
std::vector<NamedSize> ready_made_sizes(Language language)
{
    const bool german = language == Language::german;
    return {
        {german ? "E-Mail" : "Email", {SizeKind::fit, 50, 1280, 1280}, false},
        {"Web", {SizeKind::fit, 50, 1920, 1920}, false},
        {"Full HD", {SizeKind::fit, 50, 1920, 1080}, false},
        {german ? "Quadrat" : "Square", {SizeKind::fill, 50, 1080, 1080}, false},
        {german ? "Vorschau" : "Preview", {SizeKind::fit, 50, 320, 320}, false},
    };
}

std::vector<NamedSize> ticked_sizes(const std::vector<NamedSize>& sizes)
{
    std::vector<NamedSize> ticked;
    std::copy_if(sizes.begin(), sizes.end(), std::back_inserter(ticked),
                 [](const NamedSize& size) { return size.ticked; });
    return ticked;
}

// Returns the first problem in list order. Unticked sizes also need a plain name, but may share
// one.
std::optional<RefusedSizeName> refused_size_name(const std::vector<NamedSize>& sizes)
{
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const NamedSize& size = sizes[i];
        if (size.name.empty())
            return RefusedSizeName{SizeNameProblem::empty, i};
        if (!is_plain_name(size.name))
            return RefusedSizeName{SizeNameProblem::not_plain, i};
        const auto same_name = [&](const NamedSize& earlier) { return earlier.ticked && earlier.name == size.name; };
        // Looks only at earlier sizes, so the later of a pair is reported: with "Web" ticked at 0
        // and 2, the index is 2.
        if (size.ticked && std::any_of(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(i), same_name))
            return RefusedSizeName{SizeNameProblem::twice, i};
    }
    return std::nullopt;
}

std::optional<std::vector<NamedSize>> read_named_sizes(QSettings& file)
{
    // Tells a file without a list from one whose list is empty: the latter gives an empty vector,
    // not nothing.
    if (!file.childGroups().contains(QStringLiteral("sizes")))
        return std::nullopt;
    std::vector<NamedSize> sizes;
    const int count = file.beginReadArray(QStringLiteral("sizes"));
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        const QString kind = file.value(QStringLiteral("kind")).toString();
        const auto known = std::find_if(kind_names.begin(), kind_names.end(),
                                        [&](const auto& named) { return kind == QLatin1String(named.second); });
        const QString name = file.value(QStringLiteral("name")).toString().trimmed();
        if (known == kind_names.end() || name.isEmpty())
            continue;
        // Its defaults serve as the fallbacks below: an entry without a width gets 1920, one
        // without a percentage 50.
        NamedSize size;
        size.name = name.toStdString();
        SizeGeometry& geometry = size.geometry;
        geometry.kind = known->first;
        geometry.percentage = clamped(file.value(QStringLiteral("percentage")), smallest_percentage,
                                      largest_percentage, geometry.percentage);
        geometry.width = clamped(file.value(QStringLiteral("width")), 1, largest_side, geometry.width);
        geometry.height = clamped(file.value(QStringLiteral("height")), 1, largest_side, geometry.height);
        size.ticked = file.value(QStringLiteral("ticked")).toString() == QLatin1String("true");
        sizes.push_back(std::move(size));
    }
    file.endArray();
    return sizes;
}

void write_named_sizes(QSettings& file, const std::vector<NamedSize>& sizes)
{
    // Clears the old array first; otherwise writing two sizes over five would leave the last three
    // entries' keys in the file.
    file.remove(QStringLiteral("sizes"));
    // The count is written even when it is 0, so a list the user emptied is read back as empty
    // rather than as absent.
    file.beginWriteArray(QStringLiteral("sizes"), static_cast<int>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const NamedSize& size = sizes[i];
        file.setArrayIndex(static_cast<int>(i));
        file.setValue(QStringLiteral("name"), QString::fromStdString(size.name));
        const SizeGeometry& geometry = size.geometry;
        // A kind missing from kind_names would write no "kind", and the next read would drop the
        // entry.
        for (const auto& [kind, name] : kind_names)
            if (kind == geometry.kind)
                file.setValue(QStringLiteral("kind"), QLatin1String(name));
        file.setValue(QStringLiteral("percentage"), geometry.percentage);
        file.setValue(QStringLiteral("width"), geometry.width);
        file.setValue(QStringLiteral("height"), geometry.height);
        // Written as the very text the reader compares with; anything but "true" reads as
        // unticked.
        file.setValue(QStringLiteral("ticked"), size.ticked ? QStringLiteral("true") : QStringLiteral("false"));
    }
    file.endArray();
}

}  // namespace fv::ui
