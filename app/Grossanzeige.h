// Large display window 1 (see app/large_display.h); settings section
// "Grossanzeige" with the resolution suffix.
#pragma once

#include "app/large_display.h"

class TForm8 : public LargeDisplay {
    Q_OBJECT
public:
    TForm8();
    ~TForm8() override;
};

// The one instance, created at start-up after the list print options dialog.
extern TForm8* Form8;
