// Shown while a run works: files done of the total and the file in work. It
// stays up until the run has ended; Cancel, Escape and its close box only ask
// the run to stop.
#pragma once

#include "ui/window_texts.h"

#include <QProgressDialog>

class QProgressBar;
class QPushButton;

namespace fv::ui {

class RunProgressDialog final : public QProgressDialog {
    Q_OBJECT
public:
    RunProgressDialog(const WindowTexts& texts, QWidget* parent);

    void show_files(int done, int total, const QString& file);
    void show_cancelling();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const WindowTexts& texts_;
    // Driven directly: QProgressDialog::setValue would run the event loop
    // inside the window's own handler.
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool cancelling_ = false;
};

}  // namespace fv::ui
