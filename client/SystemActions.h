// SystemActions: what the client asks of Windows
//
// The pop-ups in every user session, the program to run, the shutdown with
// its countdown (planned, power failure), hibernation, aborting a shutdown,
// and the facts the notices quote (computer name, the date for e-mail).
// Each returns false with the system's reason in error.
#pragma once

#include <string>

namespace sysact {

/// A message in every session with a logged-on user (WTSSendMessage),
/// without waiting for an answer; the number of sessions reached.
int PopupToSessions(const std::string& caption, const std::string& text);
/// A message box on a thread of its own (console mode).
void PopupBox(const std::string& caption, const std::string& text);

/// Starts the command line as it is stored, without waiting.
bool RunProgram(const std::string& commandLine, unsigned& processId, std::string& error);

bool HibernateAllowed();
bool Hibernate(std::string& error);
/// Shuts the system down after graceSeconds (planned, power failure).
bool ShutDown(const std::string& message, int graceSeconds, std::string& error);
/// Aborts a shutdown whose countdown still runs.
bool AbortShutDown(std::string& error);

std::string ComputerName();
/// The current time as an RFC 5322 date ("Sat, 12 Dec 2026 21:30:00 +0000").
std::string MailDate();

} // namespace sysact
