/*
 * Large display window 1, registered in Form8 while it lives.
 */
#include "app/Grossanzeige.h"

TForm8* Form8 = nullptr;

TForm8::TForm8() : LargeDisplay(QStringLiteral("Form8"), 1)
{
    Form8 = this;
    create();
}

TForm8::~TForm8()
{
    if (Form8 == this) Form8 = nullptr;
}
