#pragma once
// The program's look: its font and its pictures.
#include <QIcon>
#include <QPixmap>

// Makes Tahoma available to the program: from the system's fonts, or else from the copy Wine's fonts ship.
// Without either, the font falls back to the system's sans-serif face.
void PrepararFonte();

QPixmap Logotipo();  // 241 x 145
// The name the program is known by on the desktop: its desktop entry's id and its icon's name in the theme.
QString NomeDoIcone();
// Window, task bar and tray: the installed icon of the desktop's theme, or else the same symbol drawn here.
QIcon IconePrograma();
