import { render } from 'preact';
import './style.css';

// A placeholder until the application frame mounts here.
function App() {
  return (
    <main class="placeholder">
      <h1>Tolvane</h1>
      <p>เวอร์ชัน {__TOLVANE_VERSION__}</p>
    </main>
  );
}

render(<App />, document.getElementById('root'));
