#pragma once
// General utilities of the program (text splitting, base64, time stamps, folders, file counts).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fills `lista` with the fields of `texto` split at every `delimitador`, with the double-quote rule
// (a field that begins with '"' runs to the next undoubled '"'). A null list throws "Assertion failure".
void QuebrarTexto(char delimitador, std::string_view texto, std::vector<std::string>* lista);

// Lenient base64 decoding with the program's fixed rules; a character above 127 throws.
std::string DecodificarBase64(std::string_view texto);

// Folder of the running executable (native path), ending with "/".
std::string DiretorioDoExecutavel();

// Local time as "yyyy-mm-dd hh-mm-ss", for archive names.
std::string DataHoraParaNomeArquivo();

// Number of entries of `pasta` (a Windows-1252 folder setting) whose name matches `mascara` ("*.txt":
// case-insensitive, every entry kind counted); 0 when the folder cannot be read.
int32_t ContarArquivos(const std::string& pasta, const std::string& mascara);

// UTF-8 text (sequences of up to three bytes) decoded into Windows-1252; empty when the text is not such UTF-8.
std::string DecodificarUTF8OuVazio(std::string_view texto);

// The answer decoded from UTF-8 into Windows-1252; the text unchanged when that gives nothing.
std::string DecodificarUTF8(std::string_view texto);

// Integer conversion of settings values (blanks, sign, decimal or "$"/"x"/"0x" hexadecimal, 32 bits).
// Throws EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view texto);

// A byte count in KB with the pattern "###,##0.##" and the given separators (thousands may be '\0': none).
std::string FormatarKB(int64_t bytes, char separadorMilhar, char separadorDecimal);
// The same with the separators of the system's regional settings (LC_NUMERIC).
std::string FormatarKB(int64_t bytes);
