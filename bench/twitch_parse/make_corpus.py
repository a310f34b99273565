#!/usr/bin/env python3
"""Writes a corpus of chat lines in the server's real wire format.

Deterministic (fixed seed), so the committed file can be regenerated:
    python3 bench/twitch_parse/make_corpus.py tests/twitch/data/chat_corpus.txt
"""

import random
import sys
import uuid

SEED = 20240601
LINES = 6000

CHANNELS = [("jogatinabr", "118340911"), ("noitedejogos", "40987123"), ("partyhost", "7766120")]
WORDS_PT = ("eu ja fiz isso kkkk nunca mesmo que isso mano olha o chat hoje tá demais "
            "quem nunca né verdade galera bora jogar mais uma carta essa foi boa "
            "não acredito que ele fez isso muito bom demais vamos lá pessoal").split()
WORDS_EN = ("lol that is so true never have i ever done that what a play lets go "
            "chat is wild today gg wp this game is hilarious one more round please").split()
EMOTES = [("25", "Kappa"), ("88", "PogChamp"), ("1902", "Keepo"), ("354", "4Head"),
          ("305954156", "PogChamp"), ("emotesv2_6b8a1fb3b2a04f5a8e5b8a0c4f2d9e1a", "jogaHype"),
          ("425618", "LUL"), ("41", "Kreygasm"), ("86", "BibleThump")]
COLORS = ["#FF0000", "#0000FF", "#008000", "#B22222", "#FF7F50", "#9ACD32", "#FF4500",
          "#2E8B57", "#DAA520", "#D2691E", "#5F9EA0", "#1E90FF", "#FF69B4", "#8A2BE2", "#00FF7F"]
BADGE_SETS = [
    ("", ""),
    ("subscriber/14", "subscriber/12,premium/1"),
    ("subscriber/3", "subscriber/3"),
    ("", "moderator/1"),
    ("subscriber/26", "vip/1,subscriber/24,sub-gifter/5"),
    ("", "premium/1"),
    ("subscriber/1", "subscriber/0,glhf-pledge/1"),
    ("", "broadcaster/1"),
    ("founder/40", "moderator/1,founder/0,bits/1000"),
]


def escape(value):
    return (value.replace("\\", "\\\\").replace(";", "\\:").replace(" ", "\\s")
            .replace("\r", "\\r").replace("\n", "\\n"))


class Users:
    def __init__(self, rng):
        self.rng = rng
        self.users = []
        names = ["ronni", "mariasilva", "joaozinho", "gamer_br", "xXnoobXx", "luana_s",
                 "pedro1998", "kamikaze", "tiodopave", "streamfan", "anaclara", "zeca_urubu"]
        for i in range(400):
            base = rng.choice(names) + (str(rng.randint(1, 9999)) if i >= len(names) else "")
            display = base if rng.random() < 0.8 else base.capitalize()
            if rng.random() < 0.03:
                display = "ゲーマー" + str(i)  # a display name in another script
            self.users.append({
                "login": base.lower(),
                "display": display,
                "id": str(rng.randint(10_000_000, 999_999_999)),
                "color": rng.choice(COLORS) if rng.random() < 0.85 else "",
                "badges": rng.choice(BADGE_SETS),
                "mod": 1 if rng.random() < 0.05 else 0,
                "turbo": 1 if rng.random() < 0.02 else 0,
            })

    def pick(self):
        return self.rng.choice(self.users)


def message_text(rng):
    kind = rng.random()
    if kind < 0.15:
        return rng.choice(["#euja", "#eununca", "#EUJA", "#EuNunca", "#euja ", "euja"]), []
    words = WORDS_PT if rng.random() < 0.7 else WORDS_EN
    count = rng.randint(1, 12) if rng.random() < 0.85 else rng.randint(40, 80)
    parts = []
    emote_ranges = {}
    pos = 0
    for _ in range(count):
        if rng.random() < 0.12:
            eid, name = rng.choice(EMOTES)
            emote_ranges.setdefault(eid, []).append((pos, pos + len(name) - 1))
            word = name
        else:
            word = rng.choice(words)
        parts.append(word)
        pos += len(word) + 1
    return " ".join(parts), emote_ranges


def emotes_tag(ranges):
    return "/".join(eid + ":" + ",".join(f"{a}-{b}" for a, b in spans)
                    for eid, spans in ranges.items())


def privmsg(rng, users, channel, room_id, ts):
    u = users.pick()
    text, ranges = message_text(rng)
    if isinstance(ranges, list):
        ranges = {}
    badge_info, badges = u["badges"]
    subscriber = 1 if "subscriber" in badges or "founder" in badges else 0
    tags = [("badge-info", badge_info), ("badges", badges)]
    if rng.random() < 0.3:
        tags.append(("bits", str(rng.choice([1, 100, 500]))))
    if rng.random() < 0.6:
        tags.append(("client-nonce", uuid.UUID(int=rng.getrandbits(128)).hex))
    tags += [("color", u["color"]), ("display-name", u["display"]),
             ("emotes", emotes_tag(ranges)),
             ("first-msg", "1" if rng.random() < 0.03 else "0"),
             ("flags", "" if rng.random() < 0.97 else "0-4:P.3"),
             ("id", str(uuid.UUID(int=rng.getrandbits(128))))]
    tags.append(("mod", str(u["mod"])))
    if rng.random() < 0.05:
        parent = users.pick()
        tags += [("reply-parent-display-name", parent["display"]),
                 ("reply-parent-msg-body", "quem\\snunca\\sné"),
                 ("reply-parent-msg-id", str(uuid.UUID(int=rng.getrandbits(128)))),
                 ("reply-parent-user-id", parent["id"]),
                 ("reply-parent-user-login", parent["login"])]
    tags += [("returning-chatter", "0"), ("room-id", room_id),
             ("subscriber", str(subscriber)), ("tmi-sent-ts", str(ts)),
             ("turbo", str(u["turbo"])), ("user-id", u["id"]),
             ("user-type", "mod" if u["mod"] else "")]
    tag_text = ";".join(f"{k}={v}" for k, v in tags)
    if rng.random() < 0.02:
        text = "\x01ACTION " + text + "\x01"
    login = u["login"]
    return f"@{tag_text} :{login}!{login}@{login}.tmi.twitch.tv PRIVMSG #{channel} :{text}"


def usernotice(rng, users, channel, room_id, ts):
    u = users.pick()
    months = rng.randint(2, 48)
    kind = rng.choice(["resub", "sub", "subgift", "raid"])
    plan_name = "Channel Subscription (" + channel + ")"
    if kind == "raid":
        viewers = rng.randint(3, 2000)
        system = f"{viewers} raiders from {u['display']} have joined!"
        params = [("msg-param-displayName", u["display"]), ("msg-param-login", u["login"]),
                  ("msg-param-viewerCount", str(viewers))]
    elif kind == "subgift":
        rec = users.pick()
        system = f"{u['display']} gifted a Tier 1 sub to {rec['display']}!"
        params = [("msg-param-months", str(months)),
                  ("msg-param-recipient-display-name", rec["display"]),
                  ("msg-param-recipient-id", rec["id"]),
                  ("msg-param-recipient-user-name", rec["login"]),
                  ("msg-param-sub-plan-name", plan_name), ("msg-param-sub-plan", "1000")]
    else:
        system = f"{u['display']} subscribed at Tier 1. They've subscribed for {months} months!"
        params = [("msg-param-cumulative-months", str(months)), ("msg-param-months", "0"),
                  ("msg-param-multimonth-duration", "0"), ("msg-param-multimonth-tenure", "0"),
                  ("msg-param-should-share-streak", "1"),
                  ("msg-param-streak-months", str(rng.randint(1, months))),
                  ("msg-param-sub-plan-name", plan_name), ("msg-param-sub-plan", "1000"),
                  ("msg-param-was-gifted", "false")]
    badge_info, badges = u["badges"]
    tags = [("badge-info", badge_info), ("badges", badges), ("color", u["color"]),
            ("display-name", u["display"]), ("emotes", ""), ("flags", ""),
            ("id", str(uuid.UUID(int=rng.getrandbits(128)))), ("login", u["login"]),
            ("mod", str(u["mod"])), ("msg-id", kind)] + params + [
            ("room-id", room_id), ("subscriber", "1"), ("system-msg", system),
            ("tmi-sent-ts", str(ts)), ("user-id", u["id"]), ("user-type", "")]
    tag_text = ";".join(f"{k}={escape(v)}" for k, v in tags)
    tail = ""
    if kind == "resub" and rng.random() < 0.7:
        tail = " :" + message_text(rng)[0]
    return f"@{tag_text} :tmi.twitch.tv USERNOTICE #{channel}{tail}"


def other(rng, users, channel, room_id, ts):
    r = rng.random()
    u = users.pick()
    if r < 0.35:
        return "PING :tmi.twitch.tv"
    if r < 0.55:
        return f":{u['login']}!{u['login']}@{u['login']}.tmi.twitch.tv JOIN #{channel}"
    if r < 0.65:
        return f":{u['login']}!{u['login']}@{u['login']}.tmi.twitch.tv PART #{channel}"
    if r < 0.80:
        dur = rng.choice(["ban-duration=600;", "ban-duration=30;", ""])
        return (f"@{dur}room-id={room_id};target-user-id={u['id']};tmi-sent-ts={ts} "
                f":tmi.twitch.tv CLEARCHAT #{channel} :{u['login']}")
    if r < 0.88:
        return (f"@login={u['login']};room-id=;target-msg-id={uuid.UUID(int=rng.getrandbits(128))};"
                f"tmi-sent-ts={ts} :tmi.twitch.tv CLEARMSG #{channel} :isso foi demais")
    if r < 0.94:
        return (f"@emote-only=0;followers-only=-1;r9k=0;room-id={room_id};slow=0;subs-only=0 "
                f":tmi.twitch.tv ROOMSTATE #{channel}")
    return (f"@msg-id=slow_on :tmi.twitch.tv NOTICE #{channel} "
            f":This room is now in slow mode. You may send messages every 30 seconds.")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "chat_corpus.txt"
    rng = random.Random(SEED)
    users = Users(rng)
    ts = 1717200000000
    lines = []
    for _ in range(LINES):
        channel, room_id = rng.choice(CHANNELS)
        ts += rng.randint(5, 900)
        r = rng.random()
        if r < 0.88:
            lines.append(privmsg(rng, users, channel, room_id, ts))
        elif r < 0.92:
            lines.append(usernotice(rng, users, channel, room_id, ts))
        else:
            lines.append(other(rng, users, channel, room_id, ts))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for line in lines:
            f.write(line + "\r\n")


if __name__ == "__main__":
    main()
