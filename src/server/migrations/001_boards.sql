-- Players, their games, and the boards: one entry a player on each board,
-- and how many players hold each score there, which a rank is counted from.

CREATE TABLE players (
    id bigserial PRIMARY KEY,
    name text NOT NULL,
    -- SHA-256 of the token's secret; the token itself is never kept.
    token_hash bytea NOT NULL,
    created timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE games (
    id bigserial PRIMARY KEY,
    player_id bigint NOT NULL REFERENCES players (id) ON DELETE CASCADE,
    -- The ticket it was played on: unique, so a ticket is taken once.
    ticket bytea NOT NULL UNIQUE,
    mode smallint NOT NULL,
    daily boolean NOT NULL,
    seed bigint NOT NULL,
    score integer NOT NULL,
    played timestamptz NOT NULL,
    seconds double precision NOT NULL,
    answers integer NOT NULL,
    median_answer_ms integer,
    -- Why a person should look at it; null when nothing stood out.
    review text,
    replay text NOT NULL
);
CREATE INDEX games_player ON games (player_id);
CREATE INDEX games_review ON games (id) WHERE review IS NOT NULL;

-- board: 0 all time, 1 the ISO week, 2 the UTC day, 3 the day's challenge;
-- period: 1970-01-01 for all time, the week's Monday, or the day.
CREATE TABLE entries (
    board smallint NOT NULL,
    mode smallint NOT NULL,
    period date NOT NULL,
    player_id bigint NOT NULL REFERENCES players (id) ON DELETE CASCADE,
    score integer NOT NULL,
    achieved timestamptz NOT NULL,
    game_id bigint NOT NULL REFERENCES games (id) ON DELETE CASCADE,
    PRIMARY KEY (board, mode, period, player_id)
);
-- Best first, the earlier of equal scores first.
CREATE INDEX entries_order ON entries (board, mode, period, (-score), achieved, player_id);
CREATE INDEX entries_player ON entries (player_id);

CREATE TABLE score_counts (
    board smallint NOT NULL,
    mode smallint NOT NULL,
    period date NOT NULL,
    score integer NOT NULL,
    players integer NOT NULL,
    PRIMARY KEY (board, mode, period, score)
);

CREATE FUNCTION board_period(p_board smallint, p_at timestamptz) RETURNS date
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE p_board
        WHEN 0 THEN DATE '1970-01-01'
        WHEN 1 THEN date_trunc('week', p_at AT TIME ZONE 'UTC')::date
        ELSE (p_at AT TIME ZONE 'UTC')::date
    END
$$;

-- Competition rank: one plus the players with a better score.
CREATE FUNCTION board_rank(p_board smallint, p_mode smallint, p_period date, p_score integer) RETURNS bigint
LANGUAGE sql STABLE AS $$
    SELECT 1 + COALESCE(SUM(players), 0) FROM score_counts
     WHERE board = p_board AND mode = p_mode AND period = p_period AND score > p_score
$$;

CREATE FUNCTION player_rank(p_board smallint, p_mode smallint, p_period date, p_player bigint) RETURNS bigint
LANGUAGE sql STABLE AS $$
    SELECT board_rank(p_board, p_mode, p_period, score) FROM entries
     WHERE board = p_board AND mode = p_mode AND period = p_period AND player_id = p_player
$$;

-- Stores a verified game and moves its player's entries, all or nothing.
-- game is null when the player is gone, -1 when the ticket was used already.
CREATE FUNCTION record_game(p_player bigint, p_ticket bytea, p_mode smallint, p_daily boolean, p_day date,
                            p_seed bigint, p_score integer, p_seconds double precision, p_answers integer,
                            p_median integer, p_review text, p_replay text,
                            OUT game bigint, OUT best boolean, OUT rank_all bigint, OUT rank_week bigint,
                            OUT rank_day bigint, OUT rank_daily bigint)
LANGUAGE plpgsql AS $$
DECLARE
    v_now timestamptz := now();
    v_boards smallint[] := ARRAY[0, 1, 2]::smallint[];
    v_periods date[] := ARRAY[board_period(0::smallint, v_now), board_period(1::smallint, v_now),
                              board_period(2::smallint, v_now)];
    v_first boolean[] := ARRAY[false, false, false];
    v_board smallint[] := '{}';
    v_period date[] := '{}';
    v_score integer[] := '{}';
    v_delta integer[] := '{}';
    v_old integer;
    v_found boolean;
    v_daily_day date := board_period(2::smallint, v_now);
    r record;
BEGIN
    -- One game of a player at a time: the entries read below stay true.
    PERFORM 1 FROM players WHERE id = p_player FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    INSERT INTO games (player_id, ticket, mode, daily, seed, score, played, seconds, answers, median_answer_ms,
                       review, replay)
    VALUES (p_player, p_ticket, p_mode, p_daily, p_seed, p_score, v_now, p_seconds, p_answers, p_median,
            p_review, p_replay)
    ON CONFLICT (ticket) DO NOTHING
    RETURNING id INTO game;
    IF game IS NULL THEN
        game := -1;
        RETURN;
    END IF;
    IF p_daily THEN
        -- The day's challenge counts each player's first game on its day.
        v_daily_day := p_day;
        v_boards := v_boards || 3::smallint;
        v_periods := v_periods || p_day;
        v_first := v_first || true;
    END IF;
    best := false;
    FOR i IN 1 .. array_length(v_boards, 1) LOOP
        SELECT score INTO v_old FROM entries
         WHERE board = v_boards[i] AND mode = p_mode AND period = v_periods[i] AND player_id = p_player;
        v_found := FOUND;
        IF NOT v_found THEN
            INSERT INTO entries VALUES (v_boards[i], p_mode, v_periods[i], p_player, p_score, v_now, game);
        ELSIF NOT v_first[i] AND p_score > v_old THEN
            UPDATE entries SET score = p_score, achieved = v_now, game_id = game
             WHERE board = v_boards[i] AND mode = p_mode AND period = v_periods[i] AND player_id = p_player;
            v_board := v_board || v_boards[i];
            v_period := v_period || v_periods[i];
            v_score := v_score || v_old;
            v_delta := v_delta || -1;
        ELSE
            CONTINUE;
        END IF;
        IF i = 1 THEN
            best := true;
        END IF;
        v_board := v_board || v_boards[i];
        v_period := v_period || v_periods[i];
        v_score := v_score || p_score;
        v_delta := v_delta || 1;
    END LOOP;
    -- Counts are changed in one order in every transaction, so that two
    -- never wait on each other.
    FOR r IN SELECT * FROM unnest(v_board, v_period, v_score, v_delta) AS c(b, p, s, d) ORDER BY b, p, s LOOP
        INSERT INTO score_counts VALUES (r.b, p_mode, r.p, r.s, r.d)
        ON CONFLICT (board, mode, period, score) DO UPDATE SET players = score_counts.players + EXCLUDED.players;
    END LOOP;
    rank_all := player_rank(0::smallint, p_mode, v_periods[1], p_player);
    rank_week := player_rank(1::smallint, p_mode, v_periods[2], p_player);
    rank_day := player_rank(2::smallint, p_mode, v_periods[3], p_player);
    rank_daily := player_rank(3::smallint, p_mode, v_daily_day, p_player);
END
$$;

-- A player and everything of theirs, their places on the counts too.
CREATE FUNCTION delete_player(p_player bigint) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
    r record;
BEGIN
    PERFORM 1 FROM players WHERE id = p_player FOR UPDATE;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    FOR r IN SELECT board, mode, period, score FROM entries WHERE player_id = p_player
             ORDER BY board, mode, period, score LOOP
        UPDATE score_counts SET players = players - 1
         WHERE board = r.board AND mode = r.mode AND period = r.period AND score = r.score;
    END LOOP;
    DELETE FROM players WHERE id = p_player;
    RETURN true;
END
$$;
