// SPDX-License-Identifier: GPL-3.0-or-later
// What a lookup and a time change give: each a value that says what happened
// and, on a failure, carries its Spanish message naming the file and the
// cause. A lasting failure means the catalogue refuses for good (gone,
// replaced, damaged, unreadable, read-only); any other one passes (another
// program holds the file for the moment, or the name is one no crop may have)
// and the run goes on.
#pragma once

#include <QString>

struct CropRecord {
    QString tiempo;  // irrigation hours as text
    QString imagen;  // picture key
};

class LookupResult {
  public:
    static LookupResult found(CropRecord record) {
        LookupResult r(Outcome::Found);
        r.record_ = std::move(record);
        return r;
    }
    static LookupResult notFound() { return LookupResult(Outcome::NotFound); }
    static LookupResult failed(QString message, bool lasting) {
        LookupResult r(Outcome::Failed);
        r.message_ = std::move(message);
        r.lasting_ = lasting;
        return r;
    }

    bool isFound() const { return outcome_ == Outcome::Found; }
    bool isNotFound() const { return outcome_ == Outcome::NotFound; }
    bool isFailed() const { return outcome_ == Outcome::Failed; }
    // Found only.
    const CropRecord* operator->() const { return &record_; }
    explicit operator bool() const { return isFound(); }
    // Failed only.
    const QString& message() const { return message_; }
    bool lasting() const { return lasting_; }

  private:
    enum class Outcome { Found, NotFound, Failed };
    explicit LookupResult(Outcome outcome) : outcome_(outcome) {}
    Outcome outcome_;
    CropRecord record_;
    QString message_;
    bool lasting_ = false;
};

class UpdateResult {
  public:
    // Busy: another program held the file longer than the station waits;
    // nothing was stored and the catalogue is still good (the failure that
    // passes). Failed: the one that lasts.
    enum Outcome { Updated, NotFound, Busy, Failed };

    static UpdateResult updated() { return UpdateResult(Updated); }
    static UpdateResult notFound() { return UpdateResult(NotFound); }
    static UpdateResult failed(QString message, bool lasting) {
        UpdateResult r(lasting ? Failed : Busy);
        r.message_ = std::move(message);
        return r;
    }

    Outcome outcome() const { return outcome_; }
    // Busy and Failed only.
    const QString& message() const { return message_; }

  private:
    explicit UpdateResult(Outcome outcome) : outcome_(outcome) {}
    Outcome outcome_;
    QString message_;
};
