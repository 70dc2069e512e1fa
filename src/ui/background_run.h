// The resize run on a thread of its own, so the window keeps repainting. Its
// news reaches the window as signals emitted on the window's thread.
#pragma once

#include "run/resize_run.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fv::ui {

class BackgroundRun final : public QObject, private RunObserver {
    Q_OBJECT
public:
    BackgroundRun(const FormatTable& codecs, const CodecContext& context, QObject* parent = nullptr);
    // Stops a run still going and waits for it.
    ~BackgroundRun() override;
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // One run at a time: does nothing while one is going.
    void start(const RunSettings& settings);
    bool running() const { return worker_.joinable(); }
    // The run ends before the next result is written; what is written stays.
    void cancel() { stop_ = true; }
    // Where the last run's results went and what they came to ("12 Bilder,
    // 48,3 MB → 6,1 MB, im Ordner „Neu“"); empty when none was written. Read
    // it once finished was emitted.
    const QString& summary() const { return summary_; }
    // The files of the last run whose results were written though they ended
    // before their last pixel, in list order. Read it once finished or failed
    // was emitted.
    const std::vector<FileRemark>& remarks() const { return remarks_; }

signals:
    // done of total files are written; file is the one in work.
    void progressed(int done, int total, const QString& file);
    // The run has ended and its thread is gone; failures are the files a
    // keep-going run skipped, in list order, and up_to_date counts the files
    // it left alone because their results were up to date.
    void finished(fv::RunOutcome outcome, const std::vector<fv::FileFailure>& failures, std::size_t up_to_date);
    // The run failed with this message: the run's own text, after the path
    // of the file that failed.
    void failed(const QString& message);


private:
    void file_started(std::size_t index, std::size_t count, const std::string& path) override;
    void file_finished(std::size_t index, std::size_t count, const std::string& path) override;
    void result_written(std::size_t index, std::uint64_t source_bytes, std::uint64_t result_bytes) override;
    void file_remarked(std::size_t index, std::size_t count, const FileRemark& remark) override;
    bool stop_requested() override { return stop_; }

    void work(RunSettings settings);
    void report_progress(std::size_t done, std::size_t count, const std::string& path);
    // Runs on the window's thread once the run's thread has ended.
    void end(const std::function<void()>& emit_result);

    ResizeRun run_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    // Written by the run's thread, read on the window's once that has ended.
    ResultTotals totals_;
    QString summary_;
    std::vector<FileRemark> remarks_;
};

}  // namespace fv::ui
