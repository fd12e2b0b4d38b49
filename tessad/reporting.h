#pragma once
// What the daemon keeps for telling people what happens: alerts, the mail
// sender's status mails and the LCD rotation.
#include "tessad/alerts.h"
#include "tessad/lcd.h"
#include "tessad/mail.h"

namespace tessad {

struct Reporting {
  AlertTable alerts{};
  MailState mail;
  LcdState lcd;
};

}  // namespace tessad
