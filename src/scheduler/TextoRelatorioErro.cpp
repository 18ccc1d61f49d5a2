/*
 * Adds a final period after any last byte above '.'; an empty message stays empty.
 */
#include "scheduler/TextoRelatorioErro.h"

std::string TextoDoRelatorioDeErro(const std::string& mensagem) {
    if (!mensagem.empty() && static_cast<unsigned char>(mensagem.back()) > '.') return mensagem + ".";
    return mensagem;
}
