// The WebSocket to the game: messages in, input out, and a count of what arrived.

export const stats = { bytes: 0, messages: 0, started: performance.now() };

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
      if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    },
    open: () => socket.readyState === WebSocket.OPEN,
  };
}
