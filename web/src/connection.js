// The WebSocket to the game: messages in, input out, and a count of what arrived.

// What arrived, and how long after its sending the game applied each input (milliseconds, from
// sending it to the frame that counts it arriving: a frame's time at most, and the way back).
export const stats = { bytes: 0, messages: 0, started: performance.now(), latencies: [] };
const sent = [];

export function connect(onMessage, onClose) {
  const token = new URLSearchParams(location.search).get('token');
  const url = `ws://${location.host}/ws${token ? `?token=${encodeURIComponent(token)}` : ''}`;
  const socket = new WebSocket(url);
  socket.addEventListener('message', (e) => {
    stats.bytes += e.data.length;
    stats.messages += 1;
    onMessage(JSON.parse(e.data));
  });
  socket.addEventListener('close', (e) => onClose(e.reason, e.code));
  return {
    send(message) {
      if (socket.readyState !== WebSocket.OPEN) return;
      socket.send(JSON.stringify(message));
      sent.push(performance.now());
    },
    // The game applied the `count` oldest inputs not yet counted.
    applied(count) {
      const now = performance.now();
      for (const t of sent.splice(0, count)) stats.latencies.push(now - t);
      if (stats.latencies.length > 200) stats.latencies.splice(0, stats.latencies.length - 200);
    },
    open: () => socket.readyState === WebSocket.OPEN,
  };
}
