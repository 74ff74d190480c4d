-- A board as GET /v1/boards shows it, in one call: a first row (part 0: the
-- players counted in rank, when the period ends in name), the top (part 1),
-- and around the player: up to five above (2), the player (3), up to five
-- below (4), each part in the board's order. The period is worked out once
-- and goes into each statement as a value, so their cached plans walk the
-- board's index as the separate statements did.
CREATE FUNCTION board_page(p_board smallint, p_mode smallint, p_limit integer, p_player bigint, p_around boolean,
                           OUT part integer, OUT rank bigint, OUT name text, OUT score integer)
RETURNS SETOF record
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_period date := board_period(p_board, now());
    v_score integer;
    v_achieved timestamptz;
BEGIN
    part := 0;
    SELECT COALESCE(SUM(c.players), 0) INTO rank FROM score_counts c
     WHERE c.board = p_board AND c.mode = p_mode AND c.period = v_period;
    name := CASE p_board WHEN 0 THEN NULL
                WHEN 1 THEN to_char(v_period + 7, 'YYYY-MM-DD"T00:00:00Z"')
                ELSE to_char(v_period + 1, 'YYYY-MM-DD"T00:00:00Z"') END;
    score := NULL;
    RETURN NEXT;
    -- Ties are many on a large board: each score's rank is counted once, as
    -- board_rank does, written out so that it is part of this statement's
    -- cached plan. The board's longest
    -- page (100, as the server allows) is taken first: with the limit a
    -- value, the cached plan expects a tenth of the board and sorts it all.
    RETURN QUERY
        WITH longest AS MATERIALIZED (
                 SELECT e.player_id, e.score, e.achieved FROM entries e
                  WHERE e.board = p_board AND e.mode = p_mode AND e.period = v_period
                  ORDER BY (-e.score), e.achieved, e.player_id LIMIT 100),
             top AS MATERIALIZED (
                 SELECT * FROM longest ORDER BY (-longest.score), longest.achieved, longest.player_id
                  LIMIT p_limit),
             ranks AS (SELECT s.score, 1 + (SELECT COALESCE(SUM(c.players), 0) FROM score_counts c
                                             WHERE c.board = p_board AND c.mode = p_mode AND c.period = v_period
                                               AND c.score > s.score) AS rank
                         FROM (SELECT DISTINCT top.score FROM top) s)
        SELECT 1, ranks.rank, p.name, top.score
          FROM top JOIN ranks ON ranks.score = top.score JOIN players p ON p.id = top.player_id
         ORDER BY (-top.score), top.achieved, top.player_id;
    IF p_player IS NULL THEN
        RETURN;
    END IF;
    SELECT e.score, e.achieved INTO v_score, v_achieved FROM entries e
     WHERE e.board = p_board AND e.mode = p_mode AND e.period = v_period AND e.player_id = p_player;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    RETURN QUERY
        WITH above AS (SELECT 2 AS part, e.player_id, e.score, e.achieved FROM entries e
                        WHERE p_around AND e.board = p_board AND e.mode = p_mode AND e.period = v_period
                          AND ((-e.score), e.achieved, e.player_id) < ((-v_score), v_achieved, p_player)
                        ORDER BY (-e.score) DESC, e.achieved DESC, e.player_id DESC LIMIT 5),
             below AS (SELECT 4 AS part, e.player_id, e.score, e.achieved FROM entries e
                        WHERE p_around AND e.board = p_board AND e.mode = p_mode AND e.period = v_period
                          AND ((-e.score), e.achieved, e.player_id) > ((-v_score), v_achieved, p_player)
                        ORDER BY (-e.score), e.achieved, e.player_id LIMIT 5),
             near AS (SELECT * FROM above
                      UNION ALL SELECT 3, p_player, v_score, v_achieved
                      UNION ALL SELECT * FROM below),
             ranks AS (SELECT s.score, 1 + (SELECT COALESCE(SUM(c.players), 0) FROM score_counts c
                                             WHERE c.board = p_board AND c.mode = p_mode AND c.period = v_period
                                               AND c.score > s.score) AS rank
                         FROM (SELECT DISTINCT near.score FROM near) s)
        SELECT near.part, ranks.rank, p.name, near.score
          FROM near JOIN ranks ON ranks.score = near.score JOIN players p ON p.id = near.player_id
         ORDER BY near.part, (-near.score), near.achieved, near.player_id;
END
$$;
