// The modal boxes the window shows, behind one interface so that tests can
// read what would be shown without a box waiting for a click.
#pragma once

#include "messages/messages.h"
#include "ui/named_sizes.h"
#include "ui/quality_dialog.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace fv::ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // One of the program's messages: text, caption, one OK, no icon; detail,
    // where there is one, below the text (what a run's results came to).
    virtual void show_message(QWidget* parent, const QString& text, const QString& caption,
                              const QString& detail = {}) = 0;
    // A failure: text, caption, OK and the stop icon.
    virtual void show_error_report(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A run's message with the files that failed, one line each, in one box
    // that scrolls however long the list is; detail below it, as for a message.
    virtual void show_failures(QWidget* parent, const QString& text, const QString& caption,
                               const QStringList& failures, const QString& detail = {}) = 0;
    // The folder picker opened at start; nothing when it was cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& start) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text, const QString& caption) = 0;
    // The quality dialog opened with current; nothing when it was cancelled.
    virtual std::optional<QualityChoice> choose_quality(QWidget* parent, Language language,
                                                        const QualityChoice& current) = 0;
    // The list of named sizes opened with current; nothing when it was cancelled.
    virtual std::optional<std::vector<NamedSize>> choose_sizes(QWidget* parent, Language language,
                                                               const std::vector<NamedSize>& current) = 0;
    // The result names' pattern opened with current (empty: the default
    // names); nothing when it was cancelled.
    virtual std::optional<std::string> choose_name_pattern(QWidget* parent, Language language,
                                                           const std::string& current) = 0;
};

// The real boxes.
class BoxDialogs final : public Dialogs {
public:
    void show_message(QWidget* parent, const QString& text, const QString& caption,
                      const QString& detail = {}) override;
    void show_error_report(QWidget* parent, const QString& text, const QString& caption) override;
    void show_failures(QWidget* parent, const QString& text, const QString& caption,
                       const QStringList& failures, const QString& detail = {}) override;
    std::optional<QString> choose_folder(QWidget* parent, const QString& start) override;
    bool confirm(QWidget* parent, const QString& text, const QString& caption) override;
    std::optional<QualityChoice> choose_quality(QWidget* parent, Language language,
                                                const QualityChoice& current) override;
    std::optional<std::vector<NamedSize>> choose_sizes(QWidget* parent, Language language,
                                                       const std::vector<NamedSize>& current) override;
    std::optional<std::string> choose_name_pattern(QWidget* parent, Language language,
                                                   const std::string& current) override;
};

}  // namespace fv::ui
