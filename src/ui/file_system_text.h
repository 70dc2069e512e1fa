// Paths travel to the run in the file system's own encoding; the window
// shows and keeps them as QString.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace fv::ui {

inline std::string file_system_text(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline QString from_file_system(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace fv::ui
