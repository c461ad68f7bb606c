// Large display window 2 (see app/large_display.h); settings section
// "Grossanzeige2" with the resolution suffix.
#pragma once

#include "app/large_display.h"

class TForm10 : public LargeDisplay {
    Q_OBJECT
public:
    TForm10();
    ~TForm10() override;
};

// The one instance, created at start-up after large display window 1.
extern TForm10* Form10;
