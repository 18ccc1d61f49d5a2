#pragma once
// The program's text model: inside the core, text is std::string holding Windows-1252 bytes.
// UTF-8 appears only at the edges (Qt, file names on disk); these are the conversions.
#include <string>
#include <string_view>

// Windows-1252 -> UTF-8, all 256 byte values (0x81, 0x8D, 0x8F, 0x90, 0x9D map to the C1 controls U+0081...).
std::string Cp1252ParaUtf8(std::string_view cp1252);

// UTF-8 -> Windows-1252. A character without a Windows-1252 form, and a byte that is not part of a valid
// UTF-8 sequence, become "?".
std::string Utf8ParaCp1252(std::string_view utf8);

// True when the bytes are valid UTF-8 and hold at least one multi-byte sequence (text written by a
// UTF-8 editor, as opposed to plain ASCII or Windows-1252 bytes).
bool EhUtf8Multibyte(std::string_view bytes);

// A UTF-8 literal of the source converted to Windows-1252 (used where the literal is defined).
inline std::string W(std::string_view utf8Literal) { return Utf8ParaCp1252(utf8Literal); }

// File names: the file system holds UTF-8 bytes; the core shows and sends their Windows-1252 form.
inline std::string TextoParaNativo(std::string_view cp1252) { return Cp1252ParaUtf8(cp1252); }
inline std::string NativoParaTexto(std::string_view nativo) { return Utf8ParaCp1252(nativo); }
