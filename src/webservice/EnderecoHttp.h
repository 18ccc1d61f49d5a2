#pragma once
// An http or https address split into what the connection and the request line need.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct EnderecoHttp {
    bool seguro = false;  // https
    std::string host;     // as written; an IPv6 literal without its brackets
    std::uint16_t porta = 80;
    std::string alvo;  // path and query as sent on the request line ("/" when the address has no path)

    // "host:port", for messages ("[::1]:8080" for IPv6).
    std::string Autoridade() const;
    // The Host field: the host, plus ":" and the port when it is not the scheme's default.
    std::string CampoHost() const;
    // The path of `alvo` without the query (cookie paths).
    std::string Caminho() const;
};

// A host and a port, as a connection needs them.
struct HostEPorta {
    std::string host;  // an IPv6 literal without its brackets
    std::uint16_t porta = 0;

    // "host:port", for messages ("[::1]:8080" for IPv6).
    std::string Autoridade() const;
};

// Equal but for the case of ASCII letters (schemes, host names).
bool IgualSemCaixa(std::string_view a, std::string_view b);

// An IPv6 literal in brackets; any other host as it is.
std::string HostComColchetes(const std::string& host);

// Splits "host", "host:port", "[v6]" or "[v6]:port"; nullopt when it is not one of them (or the port is out of
// range).
std::optional<HostEPorta> AnalisarAutoridade(std::string_view autoridade, std::uint16_t portaPadrao);

// Splits an "http://" or "https://" address (scheme case-insensitive, optional port, fragment dropped).
// Bytes that cannot appear on a request line (controls, blanks, bytes above 0x7E) are percent-encoded in
// `alvo`, so an address can never add lines to a request. Throws std::runtime_error on an invalid address.
EnderecoHttp AnalisarEndereco(std::string_view endereco);
