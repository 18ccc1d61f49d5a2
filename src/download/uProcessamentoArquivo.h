#pragma once
// The downloaded import file read as text lines: a line ends at LF or CR LF, and the end of the file ends
// the last line. Every other byte belongs to its line, a lone CR and 0x1A included.
#include <functional>
#include <optional>
#include <string>
#include <system_error>

// The first line of the file (native path), without its line end; nothing when the file holds no data.
// Throws std::runtime_error when the file cannot be read.
std::optional<std::string> LerPrimeiraLinha(const std::string& caminho);

// Replaces the file (native path) by its second and later lines, each ending with CR LF. They are written to
// "Novo.txt" in the folder `pastaTemporaria` (created as needed, with missing parents), which is then renamed
// over the file in one step: there is never a moment without the file, and a failure leaves it as it was.
// `aCadaBloco` runs before every block and before the rename: what it throws (a stop) ends the rewrite the
// same way, with "Novo.txt" deleted. Throws std::runtime_error on failure.
void RemoverPrimeiraLinhaDoArquivo(const std::string& caminho, const std::string& pastaTemporaria,
                                   const std::function<void()>& aCadaBloco = {});

// A failed operation on a file, its message naming the file (native path) in Windows-1252 as the log shows it.
std::system_error ErroDeArquivo(int codigo, const std::string& caminho);
