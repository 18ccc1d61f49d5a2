#pragma once
// Starting a command line as a process of its own and waiting for it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of a command line, split as a POSIX shell splits them: blanks separate words; '...' keeps
// everything literally; "..." keeps everything but a backslash before $ ` " \ or a line feed; a backslash
// outside quotes takes the next character literally (and joins lines before a line feed). No expansion of
// any kind. Nothing when a quote is left open or the line holds no word.
std::optional<std::vector<std::string>> DividirLinhaDeComando(std::string_view linha);

// Starts the command line (native text) directly, not through a shell: the program is the first word,
// found through PATH, with this process's environment and current folder and no descriptor beyond the
// standard three. Returns false at once when it cannot be started. Otherwise waits, without a time limit,
// until the process ends or `parar()` turns true (checked every 50 ms); a process left running is still
// reaped when it ends. The exit status is not examined.
bool ExecutarProcessoEAguardar(const std::string& linhaDeComando, const std::function<bool()>& parar);

// Whether a process started by ExecutarProcessoEAguardar, anywhere in this program, has not ended yet (one
// whose wait was given up goes on running).
bool HaProcessoEmExecucao();
// Waits until none has (true) or `parar()` turns true (false; checked every 50 ms).
bool AguardarProcessosEmExecucao(const std::function<bool()>& parar);
