#!/usr/bin/env python3
# Writes the day logs of the example server directory (examples/server/logs/),
# WON-era ones of 2002 and a Steam-era one, and checks every violation and
# connection line against the tool's offset rules.
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LOGDIR = os.path.join(HERE, "server", "logs")

PLAYERS = [
    ("Kesselflicker", 4711815), ("Nachtfalke", 1203344), ("Brummbaer", 884201),
    ("Zwiebel", 2290417), ("Fliegenpilz", 3316502), ("Sturmhaube", 998877),
    ("Wuehlmaus", 1550231), ("Knoedel", 640097), ("Dachs", 2719905),
    ("Moorhuhn", 3021776), ("Eisbein", 410288), ("Schnecke", 1888420),
    ("Pfefferkorn", 2505613), ("Laternchen", 733190), ("Kobold", 1177004),
    ("[FK] Rabe", 2044518), ("Igel <3>", 356621), ("Holzwurm", 2931470),
    ("Tante Emma", 1625599), ("Mausebaer", 808142), ("Zwerg;Nase", 5550123),
    ("Grauer Star", 1400087), ("Kuchenblech", 2666013), ("Sumpfhuhn", 917236),
    ("Wetterhahn", 3101944), ("Paul", 1750388), ("Troll", 111),
    ("LAN-Gast", 0),
]
BOTS = ["Bot Kurt", "Bot Erna"]
MAPS = ["hafen", "kesselhaus", "muehle", "bahnhof", "kanal"]
WEAPONS = ["flinte", "pistole", "messer", "granate", "gewehr"]
CHAT = ["hallo", "gg", "wer spielt blau?", "lag...", "nice", "noch eine runde",
        "bin gleich wieder da", "sorry", "haha", "tschau"]

SECURE_TAIL = "was caught by the cheat check on this game server."
# 50 characters up to "(code": the code word then stands where the cut
# of the WON ID expects the server word.
CODE_TAIL = "was kicked by the cheat check on this game server (code 3)"

# Violations: (log, minute of the day, player name, form).
VIOLATIONS = {
    "L0726000.log": [(14 * 60 + 12, "Kesselflicker", SECURE_TAIL),
                     (15 * 60 + 40, "Kesselflicker", SECURE_TAIL)],
    "L0726001.log": [(21 * 60 + 15, "Sturmhaube", CODE_TAIL)],
    "L0727000.log": [(19 * 60 + 3, "Igel <3>", SECURE_TAIL),
                     (20 * 60 + 30, "Kesselflicker", SECURE_TAIL)],
    "L0801000.log": [(22 * 60 + 48, "Zwerg;Nase", SECURE_TAIL)],
}
# Chat that only quotes the violation text: no ban may come of it.
FORGED = {
    "L0726001.log": 20 * 60 + 2,
    "L0801000.log": 21 * 60 + 30,
}

LOGS = [  # name, date, first minute, last minute
    ("L0726000.log", "07/26/2002", 13 * 60 + 58, 17 * 60 + 5),
    ("L0726001.log", "07/26/2002", 19 * 60 + 30, 23 * 60 + 40),
    ("L0727000.log", "07/27/2002", 18 * 60 + 45, 22 * 60 + 10),
    ("L0801000.log", "08/01/2002", 20 * 60 + 0, 23 * 60 + 55),
]


def stamp(date, sec):
    h, rest = divmod(sec, 3600)
    m, s = divmod(rest, 60)
    return "L %s - %02d:%02d:%02d: " % (date, h, m, s)


def field(p):
    name, won, uid, team = p
    won_text = "BOT" if won is None else str(won)
    return '"%s<%d><%s><%s>"' % (name, uid, won_text, team)


def make_log(rng, name, date, first, last):
    lines = []
    sec = first * 60
    endsec = last * 60
    mp = rng.choice(MAPS)

    def add(event):
        lines.append(stamp(date, sec) + event)

    add('Log file started (file "logs/%s") (game "mod") (version "45/1.1.0.9")' % name)
    add('Loading map "%s"' % mp)
    add('Server cvars start')
    add('Server cvar "mp_timelimit" = "25"')
    add('Server cvars end')
    add('Started map "%s"' % mp)

    uid = rng.randint(1, 40)
    online = []
    pool = [p for p in PLAYERS]
    rng.shuffle(pool)
    pending = sorted(VIOLATIONS.get(name, []))
    forged = FORGED.get(name)
    ip = lambda: "%d.%d.%d.%d:27005" % (rng.randint(62, 217), rng.randint(0, 255),
                                        rng.randint(0, 255), rng.randint(1, 254))

    def connect(nick, won):
        nonlocal uid
        uid += 1
        p = [nick, won, uid, ""]
        if won is None:
            add('%s connected, address "loopback"' % field(p))
        else:
            add('%s connected, address "%s"' % (field(p), ip()))
        add('%s entered the game' % field(p))
        team = rng.choice(["BLUE", "RED"])
        add('%s joined team "%s"' % (field(p), team))
        p[3] = team
        online.append(p)
        return p

    for b in BOTS:
        connect(b, None)
    for nick, won in pool[:8]:
        connect(nick, won)
    waiting = pool[8:]

    def who(nick):
        for p in online:
            if p[0] == nick:
                return p
        won = dict(PLAYERS)[nick]
        waiting[:] = [w for w in waiting if w[0] != nick]
        return connect(nick, won)

    while sec < endsec:
        sec += rng.randint(12, 70)
        if pending and sec >= pending[0][0] * 60:
            _, nick, tail = pending.pop(0)
            p = who(nick)
            # the anti-cheat system reports with the team field empty
            add('Secure: "%s<%d><%d><>" %s' % (p[0], p[2], p[1], tail))
            add('Kick: %s was kicked by "Console"' % field(p))
            add('%s disconnected' % field(p))
            online.remove(p)
            continue
        if forged is not None and sec >= forged * 60:
            forged = None
            t = who("Troll")
            add('%s say "Secure: "X<1><999999><>" %s"' % (field(t), SECURE_TAIL))
            add('%s say "lol Secure: "X<1><999999><>" %s"' % (field(t), SECURE_TAIL))
            continue
        r = rng.random()
        if r < 0.55 and len(online) >= 2:
            a, b = rng.sample(online, 2)
            add('%s killed %s with "%s"' % (field(a), field(b), rng.choice(WEAPONS)))
        elif r < 0.72 and online:
            add('%s say "%s"' % (field(rng.choice(online)), rng.choice(CHAT)))
        elif r < 0.80 and waiting:
            nick, won = waiting.pop(rng.randrange(len(waiting)))
            connect(nick, won)
        elif r < 0.86 and len(online) > 6:
            p = rng.choice(online)
            if p[0] in [v[1] for v in pending] or p[1] is None:
                continue
            add('%s disconnected' % field(p))
            online.remove(p)
            waiting.append((p[0], p[1]))
        elif r < 0.88:
            mp = rng.choice(MAPS)
            add('Team "BLUE" scored "%d" with "%d" players' % (rng.randint(0, 9), len(online) // 2))
            add('Loading map "%s"' % mp)
            add('Started map "%s"' % mp)
        elif online:
            add('%s triggered "Spawned_With_Flag"' % field(rng.choice(online)))
    assert not pending, (name, pending)
    add('Log file closed')
    return "".join(l + "\n" for l in lines)


# A Steam-era day log of today's servers, dated 2013: Steam IDs in place of
# WON IDs, the engine's violation text of that time, a nick in UTF-8 from a
# new client and one in Latin-1 from an old one. Text is held one character
# per byte (Latin-1), so both nicks keep their bytes.
STEAM_LOG = ("L0805000.log", "08/05/2013", 19 * 60 + 50, 23 * 60 + 20)
STEAM_TAIL = "was detected cheating and dropped from the server."
STEAM_PLAYERS = [
    ("J\xc3\xa4ger", "STEAM_0:1:2345678"),      # UTF-8 from a new client
    ("M\xfcller", "STEAM_0:0:4711815"),          # Latin-1 from an old one
    ("Kesselflicker", "STEAM_0:1:19283746"),
    ("Nachtfalke", "STEAM_1:0:556677"),
    ("Sch\xc3\xb6nwetter", "STEAM_0:0:88123"),
    ("Dachs", "STEAM_0:1:3141592"),
    ("Fliegenpilz", "STEAM_0:0:2718281"),
    ("Neuling", "STEAM_ID_PENDING"),             # the server never learnt its ID
    ("Zuschauer", "HLTV"),
]
STEAM_VIOLATIONS = [(20 * 60 + 51, "J\xc3\xa4ger"), (21 * 60 + 33, "M\xfcller"),
                    (22 * 60 + 5, "Neuling"), (22 * 60 + 40, "J\xc3\xa4ger")]


def make_steam_log(rng, name, date, first, last):
    lines = []
    sec = first * 60
    endsec = last * 60

    def add(event):
        lines.append(stamp(date, sec) + event)

    def field(p):
        return '"%s<%d><%s><%s>"' % p

    add('Log file started (file "logs/%s") (game "mod") (version "48/1.1.2.7/Stdio/6153")' % name)
    add('Loading map "kesselhaus"')
    add('Server cvars start')
    add('Server cvars end')
    add('Started map "kesselhaus"')
    online = []
    uid = 1
    for nick, sid in STEAM_PLAYERS:
        uid += 1
        p = [nick, uid, sid, ""]
        add('%s connected, address "%d.%d.%d.%d:27005"' % (
            field(tuple(p)), rng.randint(62, 217), rng.randint(0, 255), rng.randint(0, 255),
            rng.randint(1, 254)))
        if sid.startswith("STEAM_0") or sid.startswith("STEAM_1"):
            add('%s STEAM USERID validated' % field(tuple(p)))
        add('%s entered the game' % field(tuple(p)))
        p[3] = rng.choice(["BLUE", "RED"])
        add('%s joined team "%s"' % (field(tuple(p)), p[3]))
        online.append(p)
        sec += rng.randint(5, 40)
    pending = sorted(STEAM_VIOLATIONS)
    while sec < endsec:
        sec += rng.randint(12, 70)
        if pending and sec >= pending[0][0] * 60:
            _, nick = pending.pop(0)
            p = [q for q in online if q[0] == nick][0]
            add('Secure: "%s<%d><%s><>" %s' % (p[0], p[1], p[2], STEAM_TAIL))
            add('%s disconnected' % field(tuple(p)))
            # back a little later, and reported again
            add('%s connected, address "loopback"' % field((p[0], p[1], p[2], "")))
            continue
        r = rng.random()
        if r < 0.6:
            a, b = rng.sample(online, 2)
            add('%s killed %s with "%s"' % (field(tuple(a)), field(tuple(b)),
                                             rng.choice(WEAPONS)))
        elif r < 0.85:
            add('%s say "%s"' % (field(tuple(rng.choice(online))), rng.choice(CHAT)))
        else:
            add('%s triggered "Spawned_With_Flag"' % field(tuple(rng.choice(online))))
    assert not pending, (name, pending)
    add('Log file closed')
    return "".join(l + "\n" for l in lines)


def check(text, name):
    """Cuts WON IDs the way the tool does and returns (violations, connection IDs)."""
    hits, ids = [], []
    pos = 0
    for line in text.splitlines(keepends=True):
        if line[25:33] == "Secure: " and line.startswith("L "):
            p = pos + 32
            r = 0
            i = p + 50
            for word in text[i:].split():  # the tail of a cut word never matches
                j = text.index(word, i)
                i = j + len(word)
                if word == "server.":
                    r = i
                    break
                if word == "(code":
                    r = i - 5
                    break
            w = r - 55
            while text[w] != "<":
                w -= 1
            won = text[w + 1:text.index(">", w)]
            e = w - 2
            while text[e] != "<":
                e -= 1
            nick = text[p + 2:e]
            hits.append((won, nick, text[p - 30:p - 9]))
            assert line[33:].startswith('"%s<' % nick), (name, line)
            assert ("<%s><>" % won) in line, (name, line)
        words = line.split()
        if "connected," in words and line.startswith("L "):
            c = pos + line.index(" connected,") + 11
            k = c - 17
            while text[k] != "<":
                k -= 1
            ids.append(text[k + 1:text.index(">", k)])
            assert ("<%s><>\" connected," % ids[-1]) in line, (name, line)
        pos += len(line)
    return hits, ids


def main():
    rng = random.Random(726)
    os.makedirs(LOGDIR, exist_ok=True)
    seen, players = [], set()
    for name, date, first, last in LOGS:
        text = make_log(rng, name, date, first, last)
        with open(os.path.join(LOGDIR, name), "w", newline="\n") as f:
            f.write(text)
        hits, ids = check(text, name)
        for won, nick, datum in hits:
            if won not in [s[0] for s in seen]:
                seen.append((won, nick, datum, name))
        players.update(i for i in ids if i.isdigit() and int(i) != 0)
    rng = random.Random(2013)
    name, date, first, last = STEAM_LOG
    text = make_steam_log(rng, name, date, first, last)
    with open(os.path.join(LOGDIR, name), "w", newline="\n", encoding="latin-1") as f:
        f.write(text)
    hits, ids = check(text, name)
    for won, nick, datum in hits:
        if won not in [s[0] for s in seen]:
            seen.append((won, nick, datum, name))
    players.update(i for i in ids if i.startswith("STEAM_0:") or i.startswith("STEAM_1:"))
    for won, nick, datum, name in seen:
        print("%s  %-14s %s  %s" % (won, nick, datum, name))
    print("%d players seen" % len(players), file=sys.stderr)


if __name__ == "__main__":
    main()
