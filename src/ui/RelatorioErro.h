#pragma once
// The window's default error report: what the user sees of a failure that escapes an event handler.
#include <string>

#include "scheduler/TextoRelatorioErro.h"

class QWidget;

// A modal box with an error icon, captioned with the application's title.
void ExibirErro(QWidget* pai, const std::string& mensagem);
