#pragma once
// The mail sender (makemime/sendmail through the shell, with the UMTS check
// and five attempts), its own log, the value list, and the status mails.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/fd.h"

namespace tessad {

struct State;

inline constexpr int kMaxStatusMails = 50;
inline constexpr int kMailAttempts = 5;
inline constexpr const char* kSmtpLog = "/www/reports/smtp.log";
inline constexpr const char* kMailText = "/tmp/mail.txt";
inline constexpr const char* kMailHeader = "/tmp/mail.hdr";
inline constexpr const char* kMailMessage = "/tmp/mailtmp.tyt";
inline constexpr const char* kMailResult = "/tmp/mailresult.txt";
inline constexpr const char* kUmtsState = "/tmp/umts.txt";
inline constexpr const char* kUmtsDial = "/etc/scripts/umtsdial.sh";

struct StatusMailEntry {
  std::int8_t boot_enabled = 0;
  std::int8_t continuous_enabled = 0;
  std::int16_t continuous_interval = 60;  // minutes
  std::int8_t daily_enabled = 0;
  std::int8_t daily_hour = 0;
  std::int8_t daily_minute = 0;
  char recipient[80] = "";
  char subject[80] = "";
  std::int16_t minute_counter = 0;  // checked minutes since the last continuous mail
};

struct MailState {
  std::array<StatusMailEntry, kMaxStatusMails> entries{};
  std::int16_t recipients = 0;  // entries read, never above the table
  std::int8_t last_minute = 0;  // local minute and hour of the last check
  std::int8_t last_hour = 0;
  // Seconds a freshly dialled UMTS link gets before sendmail runs.
  unsigned umts_settle_seconds = 15;
};

// The account tags, read each time a mail is prepared (texts cut to 79).
struct MailAccount {
  char user[80] = "";
  char pass[80] = "";  // Base64 as stored; the shell decodes it
  char smtp[80] = "";
  char sender[80] = "";
  char devicename[80] = "";
  std::int16_t encoding = 0;  // not 0: plain subject header instead of makemime
};

// fopen of an absolute path under the controller root; null on failure.
korvex::UniqueFile open_rooted(const char* path, const char* mode);

void read_mail_account(sqlite3* db, MailAccount& account);

// Sends /tmp/mail.txt; 1 when sendmail left no error output, 0 after five
// failed attempts (or when the mail could not be prepared).
int send_mail(State& st, int encoding, const char* user, const char* pass, const char* server, const char* sender,
              const char* recipient, const char* subject);
inline int send_mail(State& st, const MailAccount& a, const char* recipient, const char* subject) {
  return send_mail(st, a.encoding, a.user, a.pass, a.smtp, a.sender, recipient, subject);
}

// One line in the mail log when the level is within "/sys/network/mail/smtplog".
void mail_log(sqlite3* db, int level, const char* text);
void mail_logf(sqlite3* db, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// "name: value unit" for every logical sensor with a value.
void write_value_list(const State& st, std::FILE* out);

// The status mails and the boot mail.
void load_statusmails(State& st);
void send_boot_mail(State& st);
void check_statusmail(State& st);

}  // namespace tessad
