// MailMessage: an e-mail notice as it travels to the SMTP server
//
// The recipients field of the settings holds several addresses separated by
// ",", ";" or blanks ("Name <a@b>" gives a@b). The message is built as a
// complete RFC 5322 text in the system's 8-bit code page (1252): the subject
// encoded as an RFC 2047 word when it holds bytes above 0x7E, the body
// base64-encoded, every line ended by CRLF. Addresses that hold line breaks,
// blanks or angle brackets are refused: they could only break the dialogue.
#pragma once

#include <string>
#include <vector>

struct MailMessage {
    std::string From;
    std::vector<std::string> To;
    std::string Subject;
    std::string Body;
    std::string Date; ///< RFC 5322 date text, e.g. "Sat, 12 Dec 2026 21:30:00 +0000"
    std::string MessageId;
};

/// The addresses of a recipients field; empty parts are skipped.
std::vector<std::string> SplitRecipients(const std::string& field);
/// The bare address of "Name <a@b>" or "a@b"; empty when it is not usable.
std::string BareAddress(const std::string& text);

std::string Base64(const std::string& data);

/// The whole message text, headers and body, ending in CRLF (without the
/// terminating "." line and without dot-stuffing).
std::string ComposeMessage(const MailMessage& message);

/// Dot-stuffs a text for the DATA phase and appends the final ".".
std::string DataPhaseText(const std::string& text);
