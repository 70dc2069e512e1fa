// The about box: our picture, the program's title and our notice. A click on
// the picture opens our web page.
#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;

namespace fv::ui {

class DesignScale;

inline constexpr const char* web_address = "https://fotos-verkleinern.example/";

class TForm2 final : public QDialog {
    Q_OBJECT
public:
    TForm2(const DesignScale& scale, QWidget* parent = nullptr);

    void set_title(const QString& title);
    QString title() const;

    // The picture's click.
    void Image1Click();

private:
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
};

}  // namespace fv::ui
