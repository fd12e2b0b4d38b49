// The mail sender and its log, the value list, boot notifications and the
// status mails. Mail goes out through makemime and sendmail in the shell;
// sendmail's error output alone decides whether an attempt worked.
#include "tessad/mail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "common/clock.h"
#include "common/config_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/redact.h"
#include "common/shell.h"
#include "common/tag.h"
#include "tessad/settings.h"
#include "tessad/state.h"
#include "tessad/text.h"

namespace tessad {
namespace {

using korvex::shell::quote;

// A rooted path, quoted for the command line (the root may hold blanks).
std::string qpath(const char* path) { return quote(korvex::rooted(path)); }

// The stored password is Base64; anything else would leave the quotes of
// the decoding command in the shell line.
bool is_base64(const char* s) {
  for (; *s != '\0'; ++s) {
    char c = *s;
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

// A line break in the subject would start a header of its own.
std::string one_line(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

long file_size(const char* path) {
  struct stat sb {};
  if (::stat(korvex::rooted(path).c_str(), &sb) != 0) return -1;
  return static_cast<long>(sb.st_size);
}

// The sendmail part of the command line. The password is decoded by the
// shell at run time; the quotes around the substitution keep a decoded
// password with blanks one argument.
std::string sendmail_command(const char* user, const char* pass, const char* server, const char* sender,
                             const char* recipient) {
  std::string cmd = "sendmail -w8 ";
  if (user[0] != '\0') {
    cmd += "-au" + quote(user) + " -ap\"$(php -r 'echo base64_decode(\"" + std::string(pass) + "\");')\" ";
  }
  cmd += "-S " + quote(server) + " -f " + quote(sender) + " -t " + quote(recipient) + " <" + qpath(kMailMessage) +
         " 2>" + qpath(kMailResult);
  return cmd;
}

// Brings the message into /tmp/mailtmp.tyt and returns the command that
// sends it; "" when the header file cannot be written.
std::string mail_command(sqlite3* db, int encoding, const char* user, const char* pass, const char* server,
                         const char* sender, const char* recipient, const std::string& subject) {
  std::string send = sendmail_command(user, pass, server, sender, recipient);
  if (encoding == 0) {
    return "makemime -a " + quote("Subject: " + subject) + " " + qpath(kMailText) + " > " + qpath(kMailMessage) + "; " +
           send;
  }
  korvex::UniqueFile hdr = open_rooted(kMailHeader, "w");
  if (!hdr) {
    mail_logf(db, 3, "ERROR: %s kann nicht angelegt werden.", kMailHeader);
    return "";
  }
  std::fprintf(hdr.get(), "subject: %s\n\n", subject.c_str());
  hdr.reset();
  korvex::shell::run("cat " + qpath(kMailHeader) + " " + qpath(kMailText) + " > " + qpath(kMailMessage));
  return send;
}

// Checks the UMTS link before an attempt and dials it when it is down.
void umts_check(State& st) {
  sqlite3* db = st.config.get();
  long u = lese_config_int(db, "/sys/network/umts/lan");
  mail_logf(db, 4, "umts_email=%d", static_cast<int>(u));
  if (u <= 0) {
    mail_log(db, 4,
             "Email wird \xFC"
             "ber LAN/WLAN versandt.");
    return;
  }
  korvex::shell::run("ifconfig ppp0 >" + qpath(kUmtsState) + " 2>/dev/null");
  // ifconfig prints next to nothing for an interface that is not up.
  if (file_size(kUmtsState) <= 40) {
    mail_log(db, 4, "UMTS-Verbindung wird aufgebaut...");
    korvex::shell::run(qpath(kUmtsDial) + " start >/dev/null 2>/dev/null");
    if (st.reporting.mail.umts_settle_seconds > 0) ::sleep(st.reporting.mail.umts_settle_seconds);
  } else {
    mail_log(db, 4, "** UMTS-Verbindung bereits vorhanden **");
  }
}

// sendmail's error output; size -1 when the file is missing.
long read_result(std::string& content) {
  content.clear();
  korvex::UniqueFile f = open_rooted(kMailResult, "r");
  if (!f) return -1;
  char buf[512];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) content.append(buf, n);
  return static_cast<long>(content.size());
}

// Writes the status mail text of this minute into /tmp/mail.txt.
bool write_status_text(const State& st, const MailAccount& a, const std::tm& t) {
  korvex::UniqueFile f = open_rooted(kMailText, "w");
  if (!f) return false;
  std::fprintf(f.get(), "Sensor data from %s at %04d-%02d-%02d %02d:%02d:\n", a.devicename, t.tm_year + 1900,
               t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  write_value_list(st, f.get());
  std::fprintf(f.get(), "\n-%s\n", a.sender);
  return true;
}

void send_status_mail(State& st, const MailAccount& a, const std::tm& t, const StatusMailEntry& e) {
  if (!write_status_text(st, a, t)) return;
  send_mail(st, a, e.recipient, e.subject);
}

}  // namespace

korvex::UniqueFile open_rooted(const char* path, const char* mode) {
  return korvex::UniqueFile(std::fopen(korvex::rooted(path).c_str(), mode));
}

void read_mail_account(sqlite3* db, MailAccount& a) {
  read_text(db, "/sys/network/mail/user", a.user, sizeof a.user);
  read_text(db, "/sys/network/mail/pass", a.pass, sizeof a.pass);
  read_text(db, "/sys/network/mail/smtp", a.smtp, sizeof a.smtp);
  read_text(db, "/sys/network/mail/sender", a.sender, sizeof a.sender);
  a.encoding = static_cast<std::int16_t>(lese_config_int(db, "/sys/network/mail/encoding"));
  read_text(db, "/control/devicename", a.devicename, sizeof a.devicename);
}

void mail_log(sqlite3* db, int level, const char* text) {
  if (lese_config_int(db, "/sys/network/mail/smtplog") < level) return;
  korvex::UniqueFile f = open_rooted(kSmtpLog, "a");
  if (!f) return;
  std::tm t = korvex::clock::local_now();
  std::fprintf(f.get(), "%04d-%02d-%02d,%02d:%02d:%02d[%d]%s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
               t.tm_min, t.tm_sec, level, text);
  std::fflush(f.get());
}

void mail_logf(sqlite3* db, int level, const char* fmt, ...) {
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  mail_log(db, level, line);
}

void write_value_list(const State& st, std::FILE* out) {
  for (const LogicalSensor& s : st.logical) {
    if (!(s.value_float > korvex::NO_READING)) continue;
    std::fprintf(out, "%s: %s%s\n", s.name, s.value_text, unit_suffix(st.settings, s.function));
  }
}

int send_mail(State& st, int encoding, const char* user, const char* pass, const char* server, const char* sender,
              const char* recipient, const char* subject) {
  sqlite3* db = st.config.get();
  if (user[0] != '\0' && !is_base64(pass)) {
    mail_log(db, 3, "ERROR: Passwort ist nicht Base64-kodiert, Email wird nicht versandt.");
    return 0;
  }
  const std::string subj = one_line(subject);
  std::string result;
  for (int failures = 0;;) {
    umts_check(st);
    if (user[0] != '\0') {
      // The password stays out of the log (the web server's tree).
      mail_logf(db, 4, "SMTP-Verbindung zum Server \"%s\" mit Username \"%s\" und Passwort \"%s\"", server, user,
                korvex::redact::kHidden);
    } else {
      mail_logf(db, 4, "SMTP-Verbindung zum Server \"%s\" ohne Username und Passwort", server);
    }
    mail_logf(db, 3, "Subject:\"%s\"", subj.c_str());
    mail_logf(db, 3, "From:\"%s\", To:\"%s\"", sender, recipient);

    std::string cmd = mail_command(db, encoding, user, pass, server, sender, recipient, subj);
    if (cmd.empty()) return 0;
    korvex::shell::run(cmd);
    mail_log(db, 3, "fertig.");

    long size = read_result(result);
    if (size <= 0) {
      mail_log(db, 4, "OK");
      return 1;
    }
    mail_logf(db, 3, "ERROR (%ld Bytes)**: \"%s\"", size, result.c_str());
    if (++failures >= kMailAttempts) {
      mail_logf(db, 4, "ERROR (%ld Bytes)**: \"%s\"", size, result.c_str());
      return 0;
    }
    mail_logf(db, 3, "Retry # %d of %d...", failures, kMailAttempts);
  }
}

void load_statusmails(State& st) {
  sqlite3* db = st.config.get();
  MailState& m = st.reporting.mail;
  m.entries.fill(StatusMailEntry{});
  st.snapshots.statusmail = lese_config_int(db, "/statusmail/reload");
  long n = lese_config_int(db, "/sys/network/mail/max_recipient");
  // The table has 50 entries whatever the setting says.
  if (n > kMaxStatusMails) n = kMaxStatusMails;
  if (n < 0) n = 0;
  m.recipients = static_cast<std::int16_t>(n);
  auto num = [&](long i, const char* leaf) { return lese_config_int(db, korvex::tag("/statusmail", i, leaf)); };
  for (long i = 0; i < n; ++i) {
    StatusMailEntry& e = m.entries[static_cast<std::size_t>(i)];
    e.boot_enabled = static_cast<std::int8_t>(num(i, "boot/enabled"));
    e.continuous_enabled = static_cast<std::int8_t>(num(i, "continuous/enabled"));
    e.continuous_interval = static_cast<std::int16_t>(num(i, "continuous/intervall"));
    e.daily_enabled = static_cast<std::int8_t>(num(i, "daily/enabled"));
    e.daily_hour = static_cast<std::int8_t>(num(i, "daily/hour"));
    e.daily_minute = static_cast<std::int8_t>(num(i, "daily/minute"));
    read_text(db, korvex::tag("/sys/network/mail/recipient", i), e.recipient, sizeof e.recipient);
    read_text(db, korvex::tag("/statusmail", i, "subject"), e.subject, sizeof e.subject);
  }
  schreibe_logf(3, "Configuration data for %d Statusmails read.", m.recipients);
}

void send_boot_mail(State& st) {
  MailAccount a;
  read_mail_account(st.config.get(), a);
  char subject[128];
  std::snprintf(subject, sizeof subject, "%s Boot notification", a.devicename);
  MailState& m = st.reporting.mail;
  for (int i = 0; i < m.recipients; ++i) {
    const StatusMailEntry& e = m.entries[static_cast<std::size_t>(i)];
    if (e.boot_enabled <= 0) continue;
    {
      korvex::UniqueFile f = open_rooted(kMailText, "w");
      if (!f) continue;
      std::fprintf(f.get(), "Device has been (re-)started.\n\n-%s\n", a.sender);
    }
    send_mail(st, a, e.recipient, subject);
  }
}

void check_statusmail(State& st) {
  std::tm t = korvex::clock::local_now();
  MailState& m = st.reporting.mail;
  // One check per minute of the wall clock.
  if (t.tm_min == m.last_minute) return;
  m.last_minute = static_cast<std::int8_t>(t.tm_min);
  m.last_hour = static_cast<std::int8_t>(t.tm_hour);
  // The account as it stands now, read once a minute rather than every pass.
  MailAccount a;
  read_mail_account(st.config.get(), a);
  for (int i = 0; i < m.recipients; ++i) {
    const StatusMailEntry& e = m.entries[static_cast<std::size_t>(i)];
    if (e.daily_enabled > 0 && e.daily_hour == t.tm_hour && e.daily_minute == t.tm_min) {
      send_status_mail(st, a, t, e);
    }
  }
  for (int j = 0; j < m.recipients; ++j) {
    StatusMailEntry& e = m.entries[static_cast<std::size_t>(j)];
    if (e.continuous_enabled <= 0) continue;
    if (++e.minute_counter >= e.continuous_interval) {
      e.minute_counter = 0;
      send_status_mail(st, a, t, e);
    }
  }
}

}  // namespace tessad
