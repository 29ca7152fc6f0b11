#pragma once

#include "toolkit/form.h"

#include "ui_form1.h"

// The main window: it shows the cards and passes each click on to the game.
class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT
public:
    TForm1() = default;

protected:
    void ReadForm() override;
    void DoCreate() override { FormCreate(this); }

private:
    void FormCreate(QObject* sender);
    void Button1Click();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image4Click();
    void Image5Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void Image9Click();
    void Image10Click();
    void Image11Click();
    void Image12Click();
    void Button2Click();
};

extern TForm1* Form1;
