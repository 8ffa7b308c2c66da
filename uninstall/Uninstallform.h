#pragma once

#include <QWidget>

// The one window of Uninstall: borderless, without controls, painting
// nothing. Creating it does the whole job and asks the application to quit.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

private:
    void FormCreate();
};
