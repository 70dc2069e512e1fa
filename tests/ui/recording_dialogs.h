// Dialogs that remember what the window would have shown, a window to test,
// its controls by name, files dropped onto it, and an environment variable
// set for one scope.
#pragma once

#include "formats/format_table.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fv::ui::test {

class RecordingDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        bool error_report;
        QStringList failures;  // only a failures box has any
        QString detail{};      // what a run's results came to
    };

    void show_message(QWidget*, const QString& text, const QString& caption, const QString& detail = {}) override
    {
        shown.push_back({text, caption, false, {}, detail});
    }
    void show_error_report(QWidget*, const QString& text, const QString& caption) override
    {
        shown.push_back({text, caption, true, {}});
    }
    void show_failures(QWidget*, const QString& text, const QString& caption, const QStringList& failures,
                       const QString& detail = {}) override
    {
        shown.push_back({text, caption, false, failures, detail});
    }
    std::optional<QString> choose_folder(QWidget*, const QString& start) override
    {
        picker_started_at = start;
        return next_folder;
    }

    bool confirm(QWidget*, const QString& text, const QString&) override
    {
        questions.append(text);
        return next_answer;
    }

    std::optional<QualityChoice> choose_quality(QWidget*, Language language, const QualityChoice& current) override
    {
        quality_language = language;
        quality_started_with = current;
        return next_quality;
    }

    std::optional<std::vector<NamedSize>> choose_sizes(QWidget*, Language language,
                                                       const std::vector<NamedSize>& current) override
    {
        sizes_language = language;
        sizes_started_with = current;
        return next_sizes;
    }

    std::optional<std::string> choose_name_pattern(QWidget*, Language language, const std::string& current) override
    {
        name_pattern_language = language;
        name_pattern_started_with = current;
        return next_name_pattern;
    }

    std::vector<Shown> shown;
    std::optional<QString> next_folder;  // what the picker returns; nothing: cancelled
    QString picker_started_at;
    QStringList questions;  // every question asked, in order
    bool next_answer = true;
    std::optional<QualityChoice> next_quality;  // what the quality dialog returns; nothing: cancelled
    std::optional<Language> quality_language;  // set once the dialog was asked for
    QualityChoice quality_started_with;
    std::optional<std::vector<NamedSize>> next_sizes;  // what the list of sizes returns; nothing: cancelled
    std::optional<Language> sizes_language;  // set once the list was asked for
    std::vector<NamedSize> sizes_started_with;
    std::optional<std::string> next_name_pattern;  // what the names' dialog returns; nothing: cancelled
    std::optional<Language> name_pattern_language;  // set once the dialog was asked for
    std::string name_pattern_started_with;
};

inline StartUp test_start_up(int language_id = 1031, const FormatTable* codecs = &format_table())
{
    StartUp start_up;
    start_up.system_language_id = language_id;
    start_up.source_folder = QStringLiteral("/nowhere/");
    start_up.codecs = codecs;
    return start_up;
}

// The window's control of that object name; a test cannot go on without it.
template <class Control = QWidget>
Control* control(TForm1& window, const char* name)
{
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

inline QString folder_of(const fv::test::TempDir& temp) { return QString::fromStdString(temp.path().string()); }

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
    {
        qputenv(name_, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

// Drags paths (local files, or URLs where they start with "http") onto the
// window and drops them there, as a file manager would with their names also
// as text; whether the window took the drag and the drop.
inline std::pair<bool, bool> drop_onto(TForm1& window, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(path.startsWith(QLatin1String("http")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data.setUrls(urls);
    data.setText(paths.join(QLatin1Char('\n')));
    // The drop goes to whoever took the drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

}  // namespace fv::ui::test
