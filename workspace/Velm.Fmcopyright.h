// The splash window shown while the main window starts: a white borderless box with a navy
// frame, the program's logo and its rights notice.
#pragma once

#include <QImage>
#include <QWidget>

namespace kv {

class TFmCopyRight : public QWidget {
public:
    explicit TFmCopyRight(QWidget* parent = nullptr);
    // The program's "ProgLogo" picture; 1 (and no picture) when there is none, else 0.
    int LoadLogo();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FLogo;
};

} // namespace kv
