/*
 * Large display window 2, registered in Form10 while it lives.
 */
#include "app/Grossanzeige_2.h"

TForm10* Form10 = nullptr;

TForm10::TForm10() : LargeDisplay(QStringLiteral("Form10"), 2)
{
    Form10 = this;
    create();
}

TForm10::~TForm10()
{
    if (Form10 == this) Form10 = nullptr;
}
