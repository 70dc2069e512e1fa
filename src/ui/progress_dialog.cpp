/*
 * Keeps a run's progress on screen without letting the dialog end itself. The Cancel button,
 * reject() and the close box all come down to the canceled signal, and hiding the dialog is left
 * to the owner.
 */
#include "ui/progress_dialog.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace fv::ui {

RunProgressDialog::RunProgressDialog(const WindowTexts& texts, QWidget* parent)
    : QProgressDialog(parent), texts_(texts), bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QString::fromUtf8(texts.progress_cancel), this))
{
    setObjectName(QStringLiteral("RunProgress"));
    setWindowTitle(QString::fromUtf8(application_title));
    setAutoClose(false);
    setAutoReset(false);
    setBar(bar_);
    setCancelButton(cancel_);
    // Cancel asks the run to stop; the dialog goes when the run has ended.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    setLabelText(QString::fromUtf8(texts.progress_collecting));
    // An empty range makes the bar show a busy state until show_files brings a total.
    bar_->setRange(0, 0);
    setMinimumWidth(360);
    setWindowModality(Qt::WindowModal);
}

void RunProgressDialog::show_files(int done, int total, const QString& file)
{
    bar_->setRange(0, total);
    bar_->setValue(done);
    // Once cancelling, late reports still move the bar but leave the label. The file name is
    // filled in last, so a "%1" in it is not taken for a placeholder.
    if (!cancelling_)
        setLabelText(QString::fromUtf8(texts_.progress_files).arg(done).arg(total).arg(file));
}

void RunProgressDialog::show_cancelling()
{
    cancelling_ = true;
    cancel_->setEnabled(false);
    setLabelText(QString::fromUtf8(texts_.progress_cancelling));
}

void RunProgressDialog::reject() { emit canceled(); }

void RunProgressDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit canceled();
}

}  // namespace fv::ui
