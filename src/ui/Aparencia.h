#pragma once
// The program's look: its font and its pictures (drawn here, so no image files have to be shipped).
#include <QIcon>
#include <QPixmap>

// Makes Tahoma available to the program: from the system's fonts, or else from the copy Wine's fonts ship.
// Without either, the font falls back to the system's sans-serif face.
void PrepararFonte();

QPixmap Logotipo();     // 241 x 145
QIcon IconePrograma();  // window, task bar and tray
