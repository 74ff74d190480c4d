-- The same ranks, in PL/pgSQL: a SQL function called once in a statement
-- (record_game's four ranks) is parsed and planned at every call, while
-- PL/pgSQL keeps its statements' plans for the connection.
CREATE OR REPLACE FUNCTION board_rank(p_board smallint, p_mode smallint, p_period date, p_score integer)
RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN 1 + (SELECT COALESCE(SUM(c.players), 0) FROM score_counts c
                 WHERE c.board = p_board AND c.mode = p_mode AND c.period = p_period AND c.score > p_score);
END
$$;

CREATE OR REPLACE FUNCTION player_rank(p_board smallint, p_mode smallint, p_period date, p_player bigint)
RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN (SELECT board_rank(p_board, p_mode, p_period, e.score) FROM entries e
             WHERE e.board = p_board AND e.mode = p_mode AND e.period = p_period AND e.player_id = p_player);
END
$$;
