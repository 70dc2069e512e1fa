// Dialogs that remember what the window would have shown, and a window to test.
#pragma once

#include "codecs/codec_table.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace fv::ui::test {

class RecordingDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        bool error_report;
        QStringList failures;  // only a failures box has any
    };

    void show_message(QWidget*, const QString& text, const QString& caption) override
    {
        shown.push_back({text, caption, false, {}});
    }
    void show_error_report(QWidget*, const QString& text, const QString& caption) override
    {
        shown.push_back({text, caption, true, {}});
    }
    void show_failures(QWidget*, const QString& text, const QString& caption, const QStringList& failures) override
    {
        shown.push_back({text, caption, false, failures});
    }
    std::optional<QString> choose_folder(QWidget*, const QString& start) override
    {
        picker_started_at = start;
        return next_folder;
    }

    std::vector<Shown> shown;
    std::optional<QString> next_folder;  // what the picker returns; nothing: cancelled
    QString picker_started_at;
};

inline StartUp test_start_up(int language_id = 1031, const CodecTable* codecs = &default_codec_table())
{
    StartUp start_up;
    start_up.system_language_id = language_id;
    start_up.source_folder = QStringLiteral("/nowhere/");
    start_up.codecs = codecs;
    return start_up;
}

}  // namespace fv::ui::test
