/*
 * Carries one resize run on a worker thread and brings its news back. start launches work on that
 * thread; the run's callbacks arrive there and either fill totals_ and remarks_ or post a progress
 * signal to the window's thread. When the run ends, work posts a last call to end, which joins the
 * thread and then emits finished or failed. The worker counts as running until that join, so the
 * plain members it writes can be read without a lock afterwards.
 */
#include "ui/background_run.h"

#include "messages/failures.h"
#include "ui/file_system_text.h"

#include <QFileInfo>
#include <QMetaObject>

#include <exception>
#include <new>
#include <system_error>

namespace fv::ui {

BackgroundRun::BackgroundRun(const FormatTable& codecs, const CodecContext& context, QObject* parent)
    : QObject(parent), run_(codecs, context)
{
    qRegisterMetaType<fv::RunOutcome>("fv::RunOutcome");
    qRegisterMetaType<std::vector<fv::FileFailure>>("std::vector<fv::FileFailure>");
}

BackgroundRun::~BackgroundRun()
{
    if (worker_.joinable()) {
        // The flag is set before the join, or the destructor would wait for the whole run.
        stop_ = true;
        worker_.join();
    }
}

void BackgroundRun::start(const RunSettings& settings)
{
    // running stays true until end has joined, so worker_ is not assigned while still joinable,
    // which would terminate the program.
    if (running())
        return;
    // Reset before the thread exists; a cancel left from the last run would stop this one at once.
    stop_ = false;
    totals_ = {};
    summary_.clear();
    remarks_.clear();
    try {
        worker_ = std::thread([this, settings] { work(settings); });
    } catch (const std::system_error& error) {
        // No thread came to be, so failed is emitted directly, before start returns, and worker_
        // stays unjoinable.
        emit failed(QString::fromUtf8(error.what()));
    }
}

void BackgroundRun::work(RunSettings settings)
{
    // Every way out hands the result to the window's thread; the posted call
    // is dropped if this object is gone by then.
    try {
        const RunOutcome outcome = run_.start(settings, this);
        summary_ = QString::fromUtf8(results_summary(totals_, settings, settings.language));
        // Copied on this thread, so the window never reads the run itself.
        std::vector<FileFailure> failures = run_.failures();
        const std::size_t up_to_date = run_.up_to_date();
        QMetaObject::invokeMethod(
            this,
            [this, outcome, failures = std::move(failures), up_to_date] {
                end([this, outcome, &failures, up_to_date] { emit finished(outcome, failures, up_to_date); });
            },
            Qt::QueuedConnection);
    } catch (const std::bad_alloc&) {
        QMetaObject::invokeMethod(this, [this] { end([this] { emit failed(QStringLiteral("Out of memory")); }); },
                                  Qt::QueuedConnection);
    } catch (const std::exception& error) {
        // The file the run stopped at is named, as in every other face.
        const QString message = run_.ended_by()
                                    ? from_file_system(named_failure_text(*run_.ended_by(), settings.language))
                                    : QString::fromStdString(failure_text(error, settings.language));
        QMetaObject::invokeMethod(this, [this, message] { end([this, message] { emit failed(message); }); },
                                  Qt::QueuedConnection);
    }
}

void BackgroundRun::end(const std::function<void()>& emit_result)
{
    // Joined before the signal goes out, so a handler finds running false and may close the window
    // or start the next run.
    if (worker_.joinable())
        worker_.join();
    emit_result();
}

void BackgroundRun::report_progress(std::size_t done, std::size_t count, const std::string& path)
{
    const QString name = QFileInfo(from_file_system(path)).fileName();
    const int done_files = static_cast<int>(done);
    const int total = static_cast<int>(count);
    QMetaObject::invokeMethod(this, [this, done_files, total, name] { emit progressed(done_files, total, name); },
                              Qt::QueuedConnection);
}

void BackgroundRun::file_started(std::size_t index, std::size_t count, const std::string& path)
{
    report_progress(index, count, path);
}

void BackgroundRun::result_written(std::size_t, std::uint64_t source_bytes, std::uint64_t result_bytes)
{
    totals_.add(source_bytes, result_bytes);
}

void BackgroundRun::file_remarked(std::size_t, std::size_t, const FileRemark& remark)
{
    remarks_.push_back(remark);
}

void BackgroundRun::file_finished(std::size_t index, std::size_t count, const std::string& path)
{
    // index counts from 0: finishing the file with index 2 reports 3 done, where file_started
    // reported 2 for it.
    report_progress(index + 1, count, path);
}

}  // namespace fv::ui
