#pragma once
// The frame window of the program.
#include <QMainWindow>

namespace tv {

class TFormmain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormmain(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
};

} // namespace tv

using tv::TFormmain;
